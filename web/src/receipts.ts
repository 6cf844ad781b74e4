// Ticks on one's own messages: read marks from the friend's receipts, and delivery points.
import type { ChatMessage } from "./chat/messages";

/** The ticks of one's own message. */
export type Receipt = "sending" | "failed" | "sent" | "delivered" | "read";

/**
 * How far one's own messages are read: the index of the newest sent message that the friend has read, -1 when
 * none. Reading is in order: a receipt on a later event, or the friend writing after a message, reads everything
 * before it.
 */
export function readByThemUpTo(
  list: readonly ChatMessage[],
  sent: ReadonlyMap<ChatMessage, string>,
  hasRead: (eventId: string) => boolean,
): number {
  for (let i = list.length - 1; i >= 0; i--) {
    const eventId = sent.get(list[i]);
    if (eventId !== undefined && hasRead(eventId)) return i;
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
