// Voice recordings as the microphone recorder finishes them, from given bytes.
import type { Recording } from "../recorder";

/** A recording of these bytes with a 48-bar waveform that rises and falls. */
export function recordingOf(bytes: Uint8Array<ArrayBuffer>, mimetype: string, duration: number): Recording {
  const waveform = Array.from({ length: 48 }, (_, i) => Math.round(Math.abs(Math.sin(i / 5)) * 1000) / 1000);
  return { blob: new Blob([bytes], { type: mimetype }), mimetype, duration, waveform };
}
