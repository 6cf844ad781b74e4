// Wire records, live frames and constants shared by the web client and the server.

/** What a person is doing right now. */
export type Activity = "burning" | "vibing" | "online" | "idle" | "offline";

/** A score bucket is floor(Unix seconds / BUCKET_SECONDS). */
export const BUCKET_SECONDS = 600;
/** The rolling score window: the current bucket and the 143 before it. */
export const WINDOW_BUCKETS = 144;
