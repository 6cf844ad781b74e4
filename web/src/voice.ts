// Voice notes: their limits, waveform and level maths, recording formats and texts.

/** A shorter recording is an accidental press and is not sent. */
export const MIN_VOICE_MS = 600;
/** Recording stops by itself after this long and the note is sent. */
export const MAX_VOICE_MS = 300_000;
/** The largest note sent: the homeserver's upload limit. */
export const MAX_VOICE_BYTES = 10_485_760;
/** Bars in a sent waveform. */
export const WAVE_BARS = 48;
/** Containers asked of the media recorder, best first: AAC in MP4 plays in every client. */
export const RECORDING_TYPES = [
  "audio/mp4;codecs=mp4a.40.2",
  "audio/mp4",
  "audio/ogg;codecs=opus",
  "audio/webm;codecs=opus",
  "audio/webm",
] as const;

const PLAYABLE_VIDEO_TYPES: ReadonlySet<string> = new Set(["video/webm", "video/mp4", "video/ogg"]);

/** A duration as "m:ss", rounded to whole seconds. */
export function clock(ms: number): string {
  const seconds = Math.max(0, Math.round(ms / 1000)) || 0;
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
}

/** The text of a voice note in banners and the buddy list. */
export function voiceText(ms: number): string {
  return ms > 0 ? `🎤 Voice note · ${clock(ms)}` : "🎤 Voice note";
}

/**
 * Levels squeezed or stretched into bars, each bar the loudest of the levels it covers, then scaled so the
 * loudest bar is 1 (three decimals). A quiet room still shows a shape; all zeros stay zeros.
 */
export function resample(levels: readonly number[], bars: number = WAVE_BARS): number[] {
  const m = levels.length;
  if (m === 0) return [];
  const out: number[] = [];
  for (let i = 0; i < bars; i++) {
    const from = Math.floor((i * m) / bars);
    const to = Math.max(from + 1, Math.floor(((i + 1) * m) / bars));
    let bar = 0;
    for (let k = from; k < to; k++) bar = Math.max(bar, levels[k]);
    out.push(bar);
  }
  const loudest = Math.max(...out);
  return loudest > 0 ? out.map((bar) => Math.round((bar / loudest) * 1000) / 1000) : out;
}

/** The RMS of the samples in decibels, mapped so that -50 dB is 0 and 0 dB is 1. */
export function levelOf(samples: ArrayLike<number>): number {
  let sum = 0;
  for (let i = 0; i < samples.length; i++) sum += samples[i] * samples[i];
  const rms = Math.sqrt(sum / Math.max(1, samples.length));
  const db = 20 * Math.log10(Math.max(rms, 0.00001));
  return Math.min(1, Math.max(0, (db + 50) / 50));
}

/** The first recording type the media recorder supports, else "" (the browser picks). */
export function recordingType(isSupported: (type: string) => boolean): string {
  return RECORDING_TYPES.find((type) => isSupported(type)) ?? "";
}

/** A type the audio player takes, without parameters; anything unknown plays as "audio/mp4". */
export function audioType(mimetype: string): string {
  const base = mimetype.split(";")[0].trim().toLowerCase();
  return base.startsWith("audio/") || PLAYABLE_VIDEO_TYPES.has(base) ? base : "audio/mp4";
}

/** The upload's file name for a note of this type. */
export function voiceFilename(mimetype: string): string {
  const type = audioType(mimetype);
  const extension = type.endsWith("ogg") ? "ogg" : type.endsWith("webm") ? "webm" : "m4a";
  return `Voice message.${extension}`;
}
