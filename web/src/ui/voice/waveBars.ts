// The live waveform's bars: how many fit, and each one's height from the newest recording levels.

/** Bars shown until the waveform's width is known. */
export const UNMEASURED_BARS = 24;
const BAR_PITCH = 5;
const MIN_BARS = 8;
/** The most bars a live waveform draws, and so the most levels it keeps. */
export const MAX_BARS = 90;

/** How many bars fit in a waveform this many pixels wide. */
export function barCount(width: number | null): number {
  if (width === null) return UNMEASURED_BARS;
  return Math.min(MAX_BARS, Math.max(MIN_BARS, Math.floor(width / BAR_PITCH)));
}

/** Each bar's height in whole percent, newest on the right; silent bars fill the left until enough levels exist. */
export function barHeights(levels: readonly number[], count: number): number[] {
  const newest = levels.slice(-count);
  const silent = new Array<number>(count - newest.length).fill(0);
  return [...silent, ...newest].map((level) => Math.round(8 + 92 * level));
}
