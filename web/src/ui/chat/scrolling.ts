// When the message list follows new messages, and when scrolling near its top asks for older ones.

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

export function wantsBackfill(scrollTop: number, hasMore: boolean, backfilling: boolean): boolean {
  return scrollTop < BACKFILL_WITHIN && hasMore && !backfilling;
}
