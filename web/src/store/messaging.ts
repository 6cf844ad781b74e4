// Messaging in the store: sending a text, paging back through a chat, and the chat service's callbacks.

import type { ChatEvents } from "../chat";
import type { StoreCore } from "./core";
import { errorText } from "./helpers";
import { playSend, reading } from "./modes";
import { refreshMatrix } from "./session";

export const CHAT_NOT_READY = "Still connecting to chat. Try again in a moment.";

/** Sends a text to a friend's room; a failure is a toast and the bubble shows it failed. */
export async function send(c: StoreCore, text: string, friendId: string, replyTo?: string): Promise<void> {
  const room = c.state.friends[friendId]?.roomId;
  const body = text.trim();
  if (!room || body === "") return;
  c.typingSentAt = 0;
  playSend(c);
  try {
    if (c.chat === null) throw new Error(CHAT_NOT_READY);
    await c.chat.send(room, body, replyTo);
  } catch (error) {
    c.showToast(errorText(error));
  }
}

/** One page of earlier messages; the answer says whether more remain. A failure waits for the next try. */
export async function loadMore(c: StoreCore, roomId: string): Promise<void> {
  const chat = c.chat;
  if (chat === null) return;
  try {
    const more = await chat.loadMore(roomId);
    if (c.chat === chat) c.set((s) => ({ hasMore: { ...s.hasMore, [roomId]: more } }));
  } catch {
    // The next scroll tries again.
  }
}

/**
 * What the chat service tells the store. For now this mirrors the lists, counts and flags into the state;
 * alerts for live arrivals and tapbacks, delivery points and the encryption steps come with the rest of
 * the messaging group.
 */
export function chatEvents(c: StoreCore): ChatEvents {
  return {
    messages: (roomId, list) => {
      c.set((s) => ({ messages: { ...s.messages, [roomId]: list } }));
      if (reading(c, roomId)) c.chat?.markRead(roomId);
    },
    incoming: () => {},
    unread: (roomId, count) => {
      const n = reading(c, roomId) ? 0 : count;
      c.set((s) => ({ unread: { ...s.unread, [roomId]: n } }));
    },
    typing: (roomId, typing) => c.set((s) => ({ typing: { ...s.typing, [roomId]: typing } })),
    syncState: (running) => {
      if (c.state.chatReady !== running) c.set({ chatReady: running });
    },
    crypto: (ok, reason) => c.set({ crypto: reason === undefined ? { ok } : { ok, reason } }),
    loggedOut: () => void refreshMatrix(c),
    encrypted: (roomId, on) => c.set((s) => ({ encrypted: { ...s.encrypted, [roomId]: on } })),
  };
}
