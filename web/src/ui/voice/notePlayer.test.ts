import { describe, expect, it } from "vitest";
import { BUBBLE_BARS, barHeight, isPlayed, lengthOf, noteBars, progressOf, seekTo, shownTime } from "./notePlayer";

describe("noteBars", () => {
  it("shows equal low bars for a note sent without a waveform", () => {
    expect(noteBars([])).toEqual(new Array(BUBBLE_BARS).fill(0.18));
  });

  it("resamples a waveform of any length to the bubble's bars, loudest at 1", () => {
    const bars = noteBars(Array.from({ length: 100 }, (_, i) => i / 200));
    expect(bars).toHaveLength(BUBBLE_BARS);
    expect(Math.max(...bars)).toBe(1);
    expect(noteBars([0.5])).toEqual(new Array(BUBBLE_BARS).fill(1));
  });
});

describe("progress and played bars", () => {
  it.each([
    [0, 10, 0],
    [5, 10, 0.5],
    [12, 10, 1],
    [3, 0, 0],
  ])("position %s of length %s is %s", (position, length, progress) => {
    expect(progressOf(position, length)).toBe(progress);
  });

  it.each([
    ["nothing at the start", 0, 0],
    ["a bar counts once its centre is reached", 0.5 / 28, 1],
    ["just short of the first centre", 0.5 / 28 - 0.001, 0],
    ["half", 0.5, 14],
    ["all at the end", 1, 28],
  ])("%s", (_name, progress, played) => {
    expect(Array.from({ length: 28 }, (_, i) => isPlayed(i, 28, progress)).filter(Boolean)).toHaveLength(played);
  });

  it.each([
    [0, 12],
    [0.18, 28],
    [1, 100],
  ])("a bar of %s is %s %% high", (value, height) => {
    expect(barHeight(value)).toBe(height);
  });
});

describe("seekTo", () => {
  it.each([
    ["a quarter in", 50, 200, 8, 2],
    ["left of the waveform clamps to 0", -10, 200, 8, 0],
    ["right of it clamps to the end", 250, 200, 8, 8],
    ["unknown length does not seek", 50, 200, 0, null],
    ["an unmeasured waveform does not seek", 50, 0, 8, null],
  ])("%s", (_name, x, width, length, second) => {
    expect(seekTo(x, width, length)).toBe(second);
  });
});

describe("time and length", () => {
  it.each([
    ["idle at the start shows the length", "idle", 0, 65, "1:05"],
    ["paused shows the position", "paused", 3, 65, "0:03"],
    ["playing shows the position", "playing", 0, 65, "0:00"],
    ["idle after the end is back at the length", "idle", 0, 7.4, "0:07"],
  ] as const)("%s", (_name, state, position, length, text) => {
    expect(shownTime(state, position, length)).toBe(text);
  });

  it.each([
    ["the sender's duration until the audio knows", 4200, undefined, 4.2],
    ["the audio's finite length replaces it", 0, 3.5, 3.5],
    ["an infinite length (a streamed recording) is ignored", 4200, Infinity, 4.2],
    ["NaN before metadata is ignored", 4200, NaN, 4.2],
    ["a zero length is ignored", 0, 0, 0],
  ])("%s", (_name, duration, audio, length) => {
    expect(lengthOf(duration, audio)).toBe(length);
  });
});
