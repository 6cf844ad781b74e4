// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { canCaptureScreen, captureProblem, captureScreen, screenshotName, type DisplayMedia } from "./screenshot";

function named(name: string): Error {
  const error = new Error("failed");
  error.name = name;
  return error;
}

describe("captureProblem", () => {
  it.each([
    ["a cancel", named("NotAllowedError"), null],
    ["an aborted picker", named("AbortError"), null],
    ["an unsupported request", named("NotSupportedError"), "This browser can't take screenshots."],
    ["a missing capture call", new TypeError("not a function"), "This browser can't take screenshots."],
    ["no picture", new Error("No picture"), "Couldn't take a screenshot."],
    ["a thrown string", "boom", "Couldn't take a screenshot."],
    ["null", null, "Couldn't take a screenshot."],
  ])("%s", (_name, error, text) => {
    expect(captureProblem(error)).toBe(text);
  });
});

describe("screenshotName", () => {
  it.each([
    [new Date(2026, 10, 23, 17, 49, 48), "Screenshot 2026-11-23 at 17.49.48"],
    [new Date(2027, 0, 2, 3, 4, 5), "Screenshot 2027-01-02 at 03.04.05"],
  ])("%s", (at, name) => {
    expect(screenshotName(at)).toBe(name);
  });
});

describe("captureScreen", () => {
  afterEach(() => {
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });

  function stream() {
    const stopped: string[] = [];
    const tracks = ["video"].map((kind) => ({ kind, stop: () => stopped.push(kind) }));
    return { stopped, stream: { getTracks: () => tracks } as unknown as MediaStream };
  }

  it("asks for one monitor at 5 frames a second without audio, leaving this tab out", async () => {
    const asked: unknown[] = [];
    const media: DisplayMedia = {
      getDisplayMedia: async (options) => {
        asked.push(options);
        throw named("NotAllowedError");
      },
    };
    await expect(captureScreen(media)).rejects.toMatchObject({ name: "NotAllowedError" });
    expect(asked).toEqual([
      {
        video: { displaySurface: "monitor", frameRate: 5 },
        audio: false,
        selfBrowserSurface: "exclude",
        surfaceSwitching: "exclude",
        monitorTypeSurfaces: "include",
        preferCurrentTab: false,
      },
    ]);
  });

  it.each([
    ["the video never plays", () => Promise.reject(named("NotAllowedError")), "NotAllowedError"],
    ["the frame has no size", () => Promise.resolve(), "Error"],
  ])("stops sharing when %s", async (_name, play, errorName) => {
    vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(play);
    // jsdom has no srcObject; the capture only sets it.
    Object.defineProperty(HTMLMediaElement.prototype, "srcObject", { configurable: true, set() {}, get: () => null });
    const shared = stream();
    const failure = captureScreen({ getDisplayMedia: async () => shared.stream });
    await expect(failure).rejects.toMatchObject({ name: errorName });
    expect(shared.stopped).toEqual(["video"]);
  });

  it("fails as unsupported without a capture call", async () => {
    const failure = captureScreen({});
    await expect(failure).rejects.toBeInstanceOf(TypeError);
    expect(captureProblem(await failure.catch((e: unknown) => e))).toBe("This browser can't take screenshots.");
  });
});

describe("canCaptureScreen", () => {
  afterEach(() => vi.unstubAllGlobals());
  it.each([
    ["a secure page with the capture call", true, { getDisplayMedia: async () => ({}) as MediaStream }, true],
    ["a page that is not secure", false, { getDisplayMedia: async () => ({}) as MediaStream }, false],
    ["a browser without the capture call (phones)", true, {}, false],
    ["no media devices", true, undefined, false],
  ])("%s", (_name, secure, media, can) => {
    vi.stubGlobal("isSecureContext", secure);
    expect(canCaptureScreen(media as DisplayMedia | undefined)).toBe(can);
  });
});
