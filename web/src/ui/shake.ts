// The shake of a nudge, on the island and in the messenger window alike.

/** The class that restarts the shake animation on every nudge; none before the first. */
export function shakeClass(shake: number): string | null {
  if (shake === 0) return null;
  return shake % 2 === 1 ? "ks-shake-a" : "ks-shake-b";
}
