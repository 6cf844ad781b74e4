import { describe, expect, it } from "vitest";
import { audioType, clock, levelOf, recordingType, resample, voiceFilename, voiceText, WAVE_BARS } from "./voice";

describe("clock and voiceText", () => {
  it.each([
    [0, "0:00"],
    [-4_000, "0:00"],
    [NaN, "0:00"],
    [7_000, "0:07"],
    [59_499, "0:59"],
    [59_500, "1:00"],
    [83_000, "1:23"],
    [725_000, "12:05"],
  ])("%d ms reads %s", (ms, text) => {
    expect(clock(ms)).toBe(text);
  });

  it.each([
    [0, "🎤 Voice note"],
    [7_200, "🎤 Voice note · 0:07"],
  ])("%d ms is %j", (ms, text) => {
    expect(voiceText(ms)).toBe(text);
  });
});

describe("resample", () => {
  it("gives no bars for no levels", () => {
    expect(resample([])).toEqual([]);
  });

  it("stretches 10 levels over 48 bars by repeating them", () => {
    const levels = [0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 0.5];
    const bars = resample(levels);
    expect(bars).toHaveLength(WAVE_BARS);
    expect(bars.slice(0, 6)).toEqual([0.111, 0.111, 0.111, 0.111, 0.111, 0.222]);
    expect(Math.max(...bars)).toBe(1);
    expect(new Set(bars)).toEqual(new Set(levels.map((l) => Math.round((l / 0.9) * 1000) / 1000)));
  });

  it("squeezes 480 levels into 48 bars, each the loudest of its 10", () => {
    const levels = Array.from({ length: 480 }, (_, i) => (i % 10 === 3 ? 0.2 + (i / 480) * 0.6 : 0.01));
    const bars = resample(levels);
    expect(bars).toHaveLength(48);
    expect(bars[47]).toBe(1);
    bars.forEach((bar, i) => {
      const loudest = 0.2 + ((i * 10 + 3) / 480) * 0.6;
      expect(bar).toBeCloseTo(loudest / (0.2 + (473 / 480) * 0.6), 3);
    });
  });

  it("keeps a silent recording flat and honours a bar count", () => {
    expect(resample([0, 0, 0], 4)).toEqual([0, 0, 0, 0]);
    expect(resample([0.5, 0.25], 2)).toEqual([1, 0.5]);
  });
});

describe("levelOf", () => {
  const square = Array.from({ length: 1024 }, (_, i) => (i % 2 ? 1 : -1));
  const at = (db: number) => square.map((s) => s * 10 ** (db / 20));
  it.each<[string, number[], number]>([
    ["silence", new Array(1024).fill(0), 0],
    ["no samples", [], 0],
    ["a full-scale square wave", square, 1],
    ["a louder-than-full signal", square.map((s) => s * 3), 1],
    ["-30 dB RMS", at(-30), 0.4],
    ["-10 dB RMS", at(-10), 0.8],
    ["-60 dB RMS", at(-60), 0],
  ])("%s", (_, samples, level) => {
    expect(levelOf(samples)).toBeCloseTo(level, 6);
  });
});

describe("formats", () => {
  it("picks the first supported recording type, else leaves it to the browser", () => {
    expect(recordingType((t) => t.startsWith("audio/webm"))).toBe("audio/webm;codecs=opus");
    expect(recordingType((t) => t === "audio/mp4")).toBe("audio/mp4");
    expect(recordingType(() => false)).toBe("");
  });

  it.each([
    ["audio/webm;codecs=opus", "audio/webm"],
    [" Audio/OGG ; codecs=opus", "audio/ogg"],
    ["video/webm", "video/webm"],
    ["video/quicktime", "audio/mp4"],
    ["application/octet-stream", "audio/mp4"],
    ["", "audio/mp4"],
  ])("audioType of %j is %j", (mimetype, type) => {
    expect(audioType(mimetype)).toBe(type);
  });

  it.each([
    ["audio/ogg", "Voice message.ogg"],
    ["audio/ogg;codecs=opus", "Voice message.ogg"],
    ["audio/webm;codecs=opus", "Voice message.webm"],
    ["video/webm", "Voice message.webm"],
    ["audio/mp4;codecs=mp4a.40.2", "Voice message.m4a"],
    ["text/plain", "Voice message.m4a"],
  ])("voiceFilename of %j is %j", (mimetype, name) => {
    expect(voiceFilename(mimetype)).toBe(name);
  });
});
