// Activity states, score buckets and delivery points: the units every record and frame is built from.

/** What a person is doing right now. */
export type Activity = "burning" | "vibing" | "online" | "idle" | "offline";

export const ACTIVITIES: readonly Activity[] = ["burning", "vibing", "online", "idle", "offline"];

/** A score bucket is floor(Unix seconds / BUCKET_SECONDS). */
export const BUCKET_SECONDS = 600;
/** The rolling score window: the current bucket and the 143 before it. */
export const WINDOW_BUCKETS = 144;

/** The score bucket that holds the Unix time `ms`. */
export function bucketOf(ms: number): number {
  return Math.floor(ms / 1000 / BUCKET_SECONDS);
}

/** The most output tokens the server takes for one device's 10-minute bucket. */
export const MAX_BUCKET_TOKENS = 100_000_000;
/** The highest rate, in output tokens per minute, the server takes in a status. */
export const MAX_OUT_PER_MIN = 10_000_000;

/** [bucket, outputTokens] pairs, each a pair of whole numbers. */
export type Buckets = Array<[bucket: number, outputTokens: number]>;

/**
 * In the Matrix room `roomId`, the messages up to the homeserver time `ts` (ms) have reached the
 * client; one point per room covers every earlier message.
 */
export type Delivered = [roomId: string, ts: number];
