// A voice note's bubble: its bars, how far it has played, where a click seeks to and the time it shows.

import { clock, resample } from "../../voice";

/** Bars in a note's bubble. */
export const BUBBLE_BARS = 28;
const SILENT_BAR = 0.18;

export type PlayState = "idle" | "loading" | "playing" | "paused";

/** The note's waveform as the bubble's bars; a note sent without one shows equal low bars. */
export function noteBars(waveform: readonly number[]): number[] {
  return waveform.length > 0 ? resample(waveform, BUBBLE_BARS) : new Array<number>(BUBBLE_BARS).fill(SILENT_BAR);
}

/** How far the note has played, 0 to 1; 0 while the length is unknown. */
export function progressOf(position: number, length: number): number {
  return length > 0 ? Math.min(1, Math.max(0, position / length)) : 0;
}

/** Whether bar `i` of `count` is drawn as played: its centre lies at or before the progress. */
export function isPlayed(i: number, count: number, progress: number): boolean {
  return (i + 0.5) / count <= progress;
}

/** A bar's height in whole percent. */
export function barHeight(value: number): number {
  return Math.round(12 + 88 * value);
}

/** The second a click at `x` pixels into a waveform `width` wide seeks to, or null while the length is unknown. */
export function seekTo(x: number, width: number, length: number): number | null {
  if (!(length > 0) || !(width > 0)) return null;
  return Math.min(1, Math.max(0, x / width)) * length;
}

/** The length while idle at the start, else the position. */
export function shownTime(state: PlayState, position: number, length: number): string {
  return clock((state === "idle" && position === 0 ? length : position) * 1000);
}

/** The note's length in seconds: the audio's own once it reports a finite one above 0, else the sender's. */
export function lengthOf(durationMs: number, audioSeconds: number | undefined): number {
  return audioSeconds !== undefined && Number.isFinite(audioSeconds) && audioSeconds > 0 ? audioSeconds : durationMs / 1000;
}
