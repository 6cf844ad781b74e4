import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { canRecord, micProblem, VoiceRecorder } from "./recorder";
import { fakeMediaRecorderClass, fakeMicrophone, type FakeMediaRecorder } from "./test/fakeMediaRecorder";
import {
  FakeAnalyserNode,
  fakeAudioContextClass,
  FakeMediaStreamAudioSourceNode,
  type FakeAudioContext,
} from "./test/fakeWebAudio";
import { MAX_VOICE_MS } from "./voice";

/** Samples of a square wave at the given RMS in decibels. */
const squareAt = (db: number) => Array.from({ length: 1024 }, (_, i) => (i % 2 ? 1 : -1) * 10 ** (db / 20));

let mic: ReturnType<typeof fakeMicrophone>;
let recorders: FakeMediaRecorder[];
let contexts: FakeAudioContext[];

function install(supported: readonly string[] = ["audio/ogg;codecs=opus", "audio/webm"]) {
  const media = fakeMediaRecorderClass(supported);
  const audio = fakeAudioContextClass();
  mic = fakeMicrophone();
  recorders = media.made;
  contexts = audio.made;
  vi.stubGlobal("MediaRecorder", media.MediaRecorder);
  vi.stubGlobal("AudioContext", audio.AudioContext);
  vi.stubGlobal("navigator", { mediaDevices: mic.mediaDevices });
}

beforeEach(() => {
  vi.useFakeTimers();
  install();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

/** A recorder that has started on a granted microphone. */
async function started(onLimit?: () => void) {
  const recorder = new VoiceRecorder(onLimit);
  const starting = recorder.start();
  const stream = mic.grant();
  await starting;
  const analyser = contexts[0]?.nodesOf(FakeAnalyserNode)[0];
  return { recorder, stream, media: recorders[0], context: contexts[0], analyser };
}

describe("canRecord", () => {
  it.each<[string, () => void, boolean]>([
    ["microphone and recorder", () => {}, true],
    ["no media devices", () => vi.stubGlobal("navigator", {}), false],
    ["no recorder", () => vi.stubGlobal("MediaRecorder", undefined), false],
    ["no navigator", () => vi.stubGlobal("navigator", undefined), false],
  ])("%s", (_, change, expected) => {
    change();
    expect(canRecord()).toBe(expected);
  });
});

describe("micProblem", () => {
  const named = (name: string) => Object.assign(new Error("x"), { name });
  it.each<[unknown, string]>([
    [named("NotAllowedError"), "Ambrel can't use your microphone. Allow it in your browser's site settings, then try again."],
    [named("SecurityError"), "Ambrel can't use your microphone. Allow it in your browser's site settings, then try again."],
    [named("NotFoundError"), "No microphone found."],
    [{ name: "OverconstrainedError" }, "No microphone found."],
    [named("NotReadableError"), "Your microphone is busy in another app."],
    [named("AbortError"), "Couldn't start recording."],
    ["NotAllowedError", "Couldn't start recording."],
    [null, "Couldn't start recording."],
  ])("%o", (error, text) => {
    expect(micProblem(error)).toBe(text);
  });
});

describe("starting", () => {
  it("asks for a cleaned-up microphone and records the best supported type with a meter", async () => {
    const { media, context, stream } = await started();
    expect(mic.asked).toEqual([{ audio: { echoCancellation: true, noiseSuppression: true, autoGainControl: true } }]);
    expect(media.stream).toBe(stream);
    expect(media.options).toEqual({ mimeType: "audio/ogg;codecs=opus", audioBitsPerSecond: 48_000 });
    expect([media.state, media.timeslice]).toEqual(["recording", 250]);
    const [source] = context.nodesOf(FakeMediaStreamAudioSourceNode);
    const [analyser] = context.nodesOf(FakeAnalyserNode);
    expect(source.mediaStream).toBe(stream);
    expect(source.outputs).toEqual([analyser]);
    expect(analyser.fftSize).toBe(1024);
    expect(context.resumes).toBe(1);
  });

  it("leaves the type to the browser when it supports none of ours", async () => {
    install([]);
    const { media } = await started();
    expect(media.options).toEqual({ audioBitsPerSecond: 48_000 });
  });

  it("fails with the platform's error when the microphone is refused", async () => {
    const recorder = new VoiceRecorder();
    const starting = recorder.start();
    const refusal = Object.assign(new Error("denied"), { name: "NotAllowedError" });
    mic.deny(refusal);
    await expect(starting).rejects.toBe(refusal);
    expect(recorders).toHaveLength(0);
  });

  it("turns the microphone off again when the recorder cannot be made", async () => {
    vi.stubGlobal(
      "MediaRecorder",
      Object.assign(
        function () {
          throw Object.assign(new Error("no"), { name: "NotSupportedError" });
        },
        { isTypeSupported: () => true },
      ),
    );
    const recorder = new VoiceRecorder();
    const starting = recorder.start();
    const stream = mic.grant();
    await expect(starting).rejects.toMatchObject({ name: "NotSupportedError" });
    expect(stream.live).toBe(false);
    expect(await recorder.stop()).toBeNull();
  });

  it("stops a late microphone when cancelled while the browser asked", async () => {
    const recorder = new VoiceRecorder();
    const starting = recorder.start();
    recorder.cancel();
    const stream = mic.grant();
    await starting;
    expect(stream.live).toBe(false);
    expect(recorders).toHaveLength(0);
    expect(recorder.elapsed).toBe(0);
  });
});

describe("the live level", () => {
  it("jumps up at once, falls smoothly, and counts time from the start", async () => {
    const { recorder, analyser } = await started();
    expect(recorder.level).toBe(0);
    analyser.samples = squareAt(-30);
    vi.advanceTimersByTime(50);
    expect(recorder.level).toBeCloseTo(0.4, 6);
    analyser.samples = [];
    vi.advanceTimersByTime(50);
    expect(recorder.level).toBeCloseTo(0.24, 6);
    analyser.samples = squareAt(-10);
    vi.advanceTimersByTime(50);
    expect(recorder.level).toBeCloseTo(0.8, 6);
    expect(recorder.elapsed).toBe(150);
    expect(analyser.reads).toBe(3);
  });

  it.each<[string, () => void]>([
    ["no audio context", () => vi.stubGlobal("AudioContext", undefined)],
    [
      "a context that cannot meter",
      () => {
        const audio = fakeAudioContextClass();
        audio.AudioContext.prototype.createMediaStreamSource = () => {
          throw new Error("no");
        };
        vi.stubGlobal("AudioContext", audio.AudioContext);
        contexts = audio.made;
      },
    ],
  ])("records without levels when there is %s", async (_, breakMeter) => {
    breakMeter();
    const { recorder, media } = await started();
    vi.advanceTimersByTime(1_000);
    expect(recorder.level).toBe(0);
    media.pending = new Blob(["x"]);
    const recording = await recorder.stop();
    expect(recording?.waveform).toEqual([]);
    expect(recording?.blob.size).toBe(1);
    for (const context of contexts) expect(context.state).toBe("closed");
  });
});

describe("stopping", () => {
  it("hands back every chunk as one blob with its duration and waveform, and releases everything", async () => {
    const { recorder, media, stream, context, analyser } = await started();
    for (let i = 0; i < 40; i++) {
      analyser.samples = squareAt(-40 + (i % 10) * 4);
      vi.advanceTimersByTime(50);
    }
    media.emit(new Blob(["ab"], { type: "audio/ogg" }));
    media.emit(new Blob([]));
    media.pending = new Blob(["cde"], { type: "audio/ogg" });
    vi.advanceTimersByTime(30);
    const recording = await recorder.stop();
    expect(recording?.mimetype).toBe("audio/ogg;codecs=opus");
    expect(recording?.blob.type).toBe("audio/ogg;codecs=opus");
    expect(await recording?.blob.text()).toBe("abcde");
    expect(recording?.duration).toBe(2_030);
    expect(recording?.waveform).toHaveLength(48);
    expect(Math.max(...recording!.waveform)).toBe(1);
    expect(stream.live).toBe(false);
    expect(context.state).toBe("closed");
    expect(recorder.level).toBe(0);
    vi.advanceTimersByTime(1_000);
    expect(analyser.reads).toBe(40);
  });

  it.each<[string, string, Blob[], string]>([
    ["the recorder's own type", "audio/webm;codecs=opus", [new Blob(["a"], { type: "audio/x-other" })], "audio/webm;codecs=opus"],
    ["else the first chunk's type", "", [new Blob(["a"], { type: "audio/mp4" })], "audio/mp4"],
    ["else webm", "", [new Blob(["a"])], "audio/webm"],
  ])("takes %s", async (_, recorderType, chunks, mimetype) => {
    const { recorder, media } = await started();
    Object.defineProperty(media, "mimeType", { value: recorderType });
    for (const chunk of chunks) media.emit(chunk);
    expect((await recorder.stop())?.mimetype).toBe(mimetype);
  });

  it("ends the wait on the recorder's error notice", async () => {
    const { recorder, media } = await started();
    media.holdStop = true;
    media.emit(new Blob(["a"]));
    const stopping = recorder.stop();
    media.fail();
    expect((await stopping)?.blob.size).toBe(1);
  });

  it("does not wait for a recorder that already stopped by itself", async () => {
    const { recorder, media } = await started();
    media.holdStop = true;
    media.fail();
    media.emit(new Blob(["a"]));
    expect((await recorder.stop())?.blob.size).toBe(1);
  });

  it("gives none when never started, and none the second time", async () => {
    expect(await new VoiceRecorder().stop()).toBeNull();
    const { recorder, media } = await started();
    expect(await recorder.stop()).not.toBeNull();
    expect(await recorder.stop()).toBeNull();
    expect(media.stops).toBe(1);
  });

  it("gives none when stopped while the browser still asks, and drops the late stream", async () => {
    const recorder = new VoiceRecorder();
    const starting = recorder.start();
    expect(await recorder.stop()).toBeNull();
    const stream = mic.grant();
    await starting;
    expect(stream.live).toBe(false);
  });
});

describe("cancelling and the limit", () => {
  it("drops the data, stops the recorder and releases everything", async () => {
    const limit = vi.fn();
    const { recorder, media, stream, context } = await started(limit);
    recorder.cancel();
    expect(media.ondataavailable).toBeNull();
    expect(media.state).toBe("inactive");
    expect(stream.live).toBe(false);
    expect(context.state).toBe("closed");
    vi.advanceTimersByTime(MAX_VOICE_MS);
    expect(limit).not.toHaveBeenCalled();
    expect(await recorder.stop()).toBeNull();
  });

  it("calls the limit callback after five minutes", async () => {
    const limit = vi.fn();
    await started(limit);
    vi.advanceTimersByTime(MAX_VOICE_MS - 1);
    expect(limit).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(limit).toHaveBeenCalledTimes(1);
  });

  it("ignores a context that fails to close", async () => {
    const { recorder, context } = await started();
    context.close = () => Promise.reject(new Error("closed already"));
    recorder.cancel();
    await Promise.resolve();
    expect(recorder.level).toBe(0);
  });
});
