// Screenshots: one frame of a screen, window or tab that the person picks, as a PNG, with sharing ended at once.

/** The longest wait for a video frame. */
const FRAME_WAIT_MS = 250;

/** What of the page's media devices a capture uses. */
export interface DisplayMedia {
  getDisplayMedia?(options: DisplayMediaStreamOptions & Record<string, unknown>): Promise<MediaStream>;
}

function pageMedia(): DisplayMedia | undefined {
  return (globalThis as { navigator?: { mediaDevices?: DisplayMedia } }).navigator?.mediaDevices;
}

/** Whether the browser offers display capture: a secure page with the capture call (phones have none). */
export function canCaptureScreen(media: DisplayMedia | undefined = pageMedia()): boolean {
  return globalThis.isSecureContext === true && typeof media?.getDisplayMedia === "function";
}

/** The toast for a failed capture, or null when the person simply cancelled. */
export function captureProblem(error: unknown): string | null {
  const name = (error as { name?: unknown } | null)?.name;
  if (name === "NotAllowedError" || name === "AbortError") return null;
  if (name === "NotSupportedError" || name === "TypeError") return "This browser can't take screenshots.";
  return "Couldn't take a screenshot.";
}

/** The name a screenshot is given: "Screenshot 2026-11-23 at 17.49.48", in local time. */
export function screenshotName(at: Date): string {
  const two = (n: number) => String(n).padStart(2, "0");
  const day = `${at.getFullYear()}-${two(at.getMonth() + 1)}-${two(at.getDate())}`;
  return `Screenshot ${day} at ${two(at.getHours())}.${two(at.getMinutes())}.${two(at.getSeconds())}`;
}

/** Ends at the video's next frame (the next animation frame where there are no frame callbacks), or after 250 ms. */
function nextFrame(video: HTMLVideoElement): Promise<void> {
  return new Promise((done) => {
    const timer = setTimeout(done, FRAME_WAIT_MS);
    const finish = () => {
      clearTimeout(timer);
      done();
    };
    if (typeof video.requestVideoFrameCallback === "function") video.requestVideoFrameCallback(finish);
    else if (typeof requestAnimationFrame === "function") requestAnimationFrame(finish);
  });
}

function noPicture(): Error {
  return new Error("No picture");
}

async function frameOf(stream: MediaStream): Promise<Blob> {
  const video = document.createElement("video");
  video.muted = true;
  video.playsInline = true;
  video.srcObject = stream;
  await video.play();
  // The first frame can be blank or show the picker's last moment.
  await nextFrame(video);
  await nextFrame(video);
  const { videoWidth: w, videoHeight: h } = video;
  if (w === 0 || h === 0) throw noPicture();
  const canvas = document.createElement("canvas");
  canvas.width = w;
  canvas.height = h;
  canvas.getContext("2d")?.drawImage(video, 0, 0, w, h);
  video.srcObject = null;
  const png = await new Promise<Blob | null>((done) => canvas.toBlob(done, "image/png"));
  if (png === null) throw noPicture();
  return png;
}

/** One frame as a PNG; fails when the person cancels or the capture fails. */
export async function captureScreen(media: DisplayMedia | undefined = pageMedia()): Promise<Blob> {
  if (typeof media?.getDisplayMedia !== "function") throw new TypeError("No display capture");
  const stream = await media.getDisplayMedia({
    video: { displaySurface: "monitor", frameRate: 5 },
    audio: false,
    // Chromium's picker: leave this tab out, no switching while shared, whole screens offered.
    selfBrowserSurface: "exclude",
    surfaceSwitching: "exclude",
    monitorTypeSurfaces: "include",
    preferCurrentTab: false,
  });
  try {
    return await frameOf(stream);
  } finally {
    for (const track of stream.getTracks()) track.stop();
  }
}
