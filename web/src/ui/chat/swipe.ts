// The swipe-to-reply gesture's arithmetic: how far a bubble moves, and when a finger or a trackpad swipes.

/** The offset at which a swipe replies. */
export const SWIPE_AT = 56;
/** The furthest a bubble moves. */
export const SWIPE_MAX = 84;
/** A finger decides after this many pixels whether it swipes or scrolls. */
const FINGER_DECIDES_AT = 10;
const FINGER_SIDEWAYS = 1.3;
const WHEEL_SIDEWAYS = 1.4;
/** Pixels per line of a wheel event in line mode. */
const WHEEL_LINE = 16;

/** How far a bubble moves for a travel toward the middle: freely up to the commit, then resisting, at most `SWIPE_MAX`. */
export function swipeOffset(travel: number): number {
  if (travel <= SWIPE_AT) return Math.max(0, travel);
  return Math.min(SWIPE_MAX, SWIPE_AT + 0.3 * (travel - SWIPE_AT));
}

/** The travel toward the middle of a sideways move: your own messages go left, your friend's right. */
export function towardMiddle(dx: number, own: boolean): number {
  return own ? -dx : dx;
}

/** What a finger that moved (dx, dy) from its start is doing: still undecided, scrolling, or swiping. */
export function fingerMove(dx: number, dy: number, own: boolean): "wait" | "scroll" | "swipe" {
  if (Math.hypot(dx, dy) < FINGER_DECIDES_AT) return "wait";
  if (Math.abs(dx) < FINGER_SIDEWAYS * Math.abs(dy) || towardMiddle(dx, own) <= 0) return "scroll";
  return "swipe";
}

/** A wheel event's deltas in pixels, horizontal reversed so the bubble follows the fingers; null for a pinch. */
export function wheelMove(e: Pick<WheelEvent, "deltaX" | "deltaY" | "deltaMode" | "ctrlKey">): { dx: number; dy: number } | null {
  if (e.ctrlKey) return null;
  const scale = e.deltaMode === 1 ? WHEEL_LINE : 1;
  return { dx: -e.deltaX * scale, dy: e.deltaY * scale };
}

/** Whether a trackpad move is sideways. */
export function isSideways({ dx, dy }: { dx: number; dy: number }): boolean {
  return Math.abs(dx) > 1 && Math.abs(dx) > WHEEL_SIDEWAYS * Math.abs(dy);
}
