// Ticks on one's own messages: read marks from the friend's receipts, and delivery points.
import type { ChatMessage } from "./chat/messages";

/** The ticks of one's own message. */
export type Receipt = "sending" | "failed" | "sent" | "delivered" | "read";

/**
 * How far one's own messages are read: the index of the newest sent message at or before the friend's read point
 * (an index into the events the messages came from), -1 when none is.
 */
export function readByThemUpTo(
  list: readonly ChatMessage[],
  sentAt: { get(message: ChatMessage): number | undefined },
  readPoint: number,
): number {
  for (let i = list.length - 1; i >= 0; i--) {
    const at = sentAt.get(list[i]);
    if (at !== undefined && at <= readPoint) return i;
  }
  return -1;
}

/** The ticks of one's own message, given how far the friend's client has received. */
export function receipt(message: ChatMessage, deliveredUpTo: number): Receipt {
  if (message.failed) return "failed";
  if (message.pending) return "sending";
  if (message.read) return "read";
  return message.ts <= deliveredUpTo ? "delivered" : "sent";
}

/** The newest time of the friend's messages that arrived and decrypted here; undefined when there are none. */
export function deliveredPoint(list: readonly ChatMessage[]): number | undefined {
  let point: number | undefined;
  for (const message of list) {
    if (message.own || message.pending || message.kind === "undecryptable") continue;
    if (point === undefined || message.ts > point) point = message.ts;
  }
  return point;
}

/** How far the friend's client has received one's messages, 0 when it never said. */
export function deliveredUpTo(friend: { delivered?: number | null }): number {
  return friend.delivered ?? 0;
}

/** The later of two delivery points; undefined when neither is set. */
export function furthest(a: number | undefined, b: number | undefined): number | undefined {
  const point = Math.max(a ?? 0, b ?? 0);
  return point === 0 ? undefined : point;
}
