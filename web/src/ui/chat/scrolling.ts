// When the message list follows new messages, when scrolling near its top asks for older ones, and how the message
// being read keeps its place while messages arrive above it.

/** Closer than this to the bottom, the list follows new messages. */
export const STUCK_WITHIN = 40;
/** Closer than this to the top, older messages are asked for. */
export const BACKFILL_WITHIN = 60;
/** After a backfill settles, the next one waits this long (one that rendered nothing can be tried again). */
export const BACKFILL_PAUSE_MS = 300;

export interface ListMetrics {
  scrollTop: number;
  scrollHeight: number;
  clientHeight: number;
}

export function isStuck({ scrollTop, scrollHeight, clientHeight }: ListMetrics): boolean {
  return scrollHeight - scrollTop - clientHeight < STUCK_WITHIN;
}

/** Where the list stood when last seen: its scroll top and its content's height. */
export type ListPlace = Pick<ListMetrics, "scrollTop" | "scrollHeight">;

/**
 * Whether the list follows the bottom after a scroll to `now`, last seen at `seen`. While it follows, only a
 * scroll up over content of the same height lets go: the events of its own scrolls to the bottom, of the engine
 * holding its place as bubbles grow (history that decrypts) and of the list shrinking under it arrive after the
 * content may have changed again.
 */
export function followsAfterScroll(following: boolean, seen: ListPlace, now: ListMetrics): boolean {
  const changed = now.scrollHeight !== seen.scrollHeight;
  return (following && (now.scrollTop >= seen.scrollTop || changed)) || isStuck(now);
}

export function wantsBackfill(scrollTop: number, hasMore: boolean, backfilling: boolean): boolean {
  return scrollTop < BACKFILL_WITHIN && hasMore && !backfilling;
}

/** The message being read: the first whose bottom is inside the list's view, and its top's distance below the view's. */
export interface ReadingAnchor {
  id: string;
  offset: number;
}

export function readingAnchor(list: HTMLElement): ReadingAnchor | null {
  const top = list.getBoundingClientRect().top;
  const rows = list.querySelectorAll<HTMLElement>("[data-msg]");
  // The rows stand in order, so the first one reaching into the view is found by halving.
  let low = 0;
  let high = rows.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (rows[mid].getBoundingClientRect().bottom > top) high = mid;
    else low = mid + 1;
  }
  const row = rows[low];
  return row ? { id: row.dataset.msg ?? "", offset: row.getBoundingClientRect().top - top } : null;
}

/** Scrolls the list so that the anchor's message stands where it stood; nothing when that message is gone. */
export function keepAnchor(list: HTMLElement, anchor: ReadingAnchor): void {
  const row = list.querySelector<HTMLElement>(`[data-msg="${CSS.escape(anchor.id)}"]`);
  if (!row) return;
  const moved = row.getBoundingClientRect().top - list.getBoundingClientRect().top - anchor.offset;
  // Writing the position, even unchanged, would stop a smooth scroll on its way.
  if (Math.abs(moved) >= 1) list.scrollTop += moved;
}
