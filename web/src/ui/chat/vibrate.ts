// A short buzz where the device offers one.

export function vibrate(ms: number): void {
  const nav = globalThis.navigator as (Navigator & { vibrate?: (ms: number) => boolean }) | undefined;
  if (typeof nav?.vibrate === "function") nav.vibrate(ms);
}
