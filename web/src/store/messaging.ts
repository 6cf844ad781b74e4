// Messaging in the store: texts, pictures, voice notes, nudges, tapbacks, edits, deletes, typing and paging back.

import { imageProblem } from "../media";
import type { ChatImage, ChatVoice } from "../chat";
import { SendRefused } from "../chat/ready";
import type { Recording } from "../recorder";
import { MAX_VOICE_BYTES } from "../voice";
import { landed, type StoreCore } from "./core";
import { playSend } from "./operations";
import type { ChatLike } from "./types";

export const CHAT_NOT_READY = "Still connecting to chat. Try again in a moment.";
/** Typing is told again at most this often while the composer has text. */
const TYPING_RESEND_MS = 4_000;

function roomOf(c: StoreCore, friendId: string): string | null {
  return c.state.friends[friendId]?.roomId ?? null;
}

/** A chat service's operation bound to it; the connecting sentence while there is no service that offers it. */
export function chatOperation<K extends keyof ChatLike>(chat: ChatLike | null, name: K): NonNullable<ChatLike[K]> {
  const operation = chat?.[name];
  if (chat === null || typeof operation !== "function") throw new SendRefused(CHAT_NOT_READY);
  return (operation as (...args: never[]) => unknown).bind(chat) as NonNullable<ChatLike[K]>;
}

function needs<K extends keyof ChatLike>(c: StoreCore, name: K): NonNullable<ChatLike[K]> {
  return chatOperation(c.session.chat, name);
}

/**
 * Hands a message to the chat; a failure is a toast. Resolves to false when it was refused before anything of it
 * showed in the chat (no bubble, nothing to retry), so that the composer keeps it; true otherwise.
 */
async function handOver(c: StoreCore, call: () => Promise<unknown>): Promise<boolean> {
  let refused = false;
  await landed(c, async () => {
    try {
      await call();
    } catch (error) {
      refused = error instanceof SendRefused;
      throw error;
    }
  });
  return !refused;
}

/** Sends a text to a friend's room; a failure is a toast and the bubble shows it failed. False: nothing went. */
export async function send(c: StoreCore, text: string, friendId: string, replyTo?: string): Promise<boolean> {
  const room = roomOf(c, friendId);
  const body = text.trim();
  if (body === "") return true;
  if (!room) return false;
  c.session.typingSentAt = 0;
  // The request starts first; the sound can wait.
  const sending = handOver(c, () => needs(c, "send")(room, body, replyTo));
  playSend(c);
  return sending;
}

/**
 * Sends a picture, the reply belonging to it, and then its text as a message of its own, so the two arrive
 * in order and the text goes even when the picture failed. A picture refused before it showed keeps its text
 * back too, and the answer is false, as for `send`.
 */
export async function sendImage(
  c: StoreCore,
  picture: Blob,
  info: { name: string; w?: number; h?: number },
  friendId: string,
  text = "",
  replyTo?: string,
): Promise<boolean> {
  const room = roomOf(c, friendId);
  if (!room) return false;
  const problem = imageProblem(picture.type, picture.size);
  if (problem !== null) {
    c.showToast(problem);
    return true;
  }
  c.session.typingSentAt = 0;
  const inSession = c.guard();
  const sending = handOver(c, () => needs(c, "sendImage")(room, picture, info, replyTo));
  playSend(c);
  if (!(await sending)) return false;
  // Signed out while the picture went: its text belongs to a chat that is gone.
  if (!inSession()) return true;
  const body = text.trim();
  if (body !== "") await landed(c, () => needs(c, "send")(room, body));
  return true;
}

export async function sendVoice(c: StoreCore, recording: Recording, friendId: string): Promise<void> {
  const room = roomOf(c, friendId);
  if (!room) return;
  if (recording.blob.size > MAX_VOICE_BYTES) {
    c.showToast("That voice note is too long to send.");
    return;
  }
  playSend(c);
  await landed(c, () => needs(c, "sendVoice")(room, recording));
}

/** Where the view shows a picture from; fails with the connecting sentence before the chat is there. */
export function imageUrl(c: StoreCore, image: ChatImage): Promise<string> {
  return Promise.resolve().then(() => needs(c, "imageUrl")(image));
}

export function voiceUrl(c: StoreCore, voice: ChatVoice): Promise<string> {
  return Promise.resolve().then(() => needs(c, "voiceUrl")(voice));
}

/** Shakes the views at once; true when the nudge went out. */
export async function nudge(c: StoreCore, friendId: string): Promise<boolean> {
  const room = roomOf(c, friendId);
  const chat = c.session.chat;
  if (!room || chat === null) return false;
  c.set((s) => ({ shake: s.shake + 1 }));
  c.play("nudge");
  return landed(c, () => chat.nudge(room));
}

/** Puts your tapback on a message, swaps it or takes it off. */
export async function react(c: StoreCore, friendId: string, messageId: string, key: string): Promise<void> {
  const room = roomOf(c, friendId);
  if (room) await landed(c, () => needs(c, "react")(room, messageId, key));
}

export async function editMessage(c: StoreCore, friendId: string, messageId: string, text: string): Promise<void> {
  const room = roomOf(c, friendId);
  if (!room) return;
  c.session.typingSentAt = 0;
  await landed(c, () => needs(c, "edit")(room, messageId, text));
}

/** Deletes your message for everyone. */
export async function deleteMessage(c: StoreCore, friendId: string, messageId: string): Promise<void> {
  const room = roomOf(c, friendId);
  if (room) await landed(c, () => needs(c, "deleteMessage")(room, messageId));
}

export async function copyMessage(c: StoreCore, text: string): Promise<void> {
  try {
    await c.copy(text);
    c.showToast("Message copied");
  } catch {
    c.showToast("Couldn't copy that message.");
  }
}

/** Sends a failed message again. */
export async function resend(c: StoreCore, friendId: string, messageId: string): Promise<void> {
  const room = roomOf(c, friendId);
  if (room) await landed(c, () => needs(c, "resend")(room, messageId));
}

/** The composer's whole text: typing goes out at once and then at most every 4 s; clearing it stops at once. */
export function typingChanged(c: StoreCore, text: string, friendId: string): void {
  const room = roomOf(c, friendId);
  if (!room) return;
  if (text === "") {
    c.session.chat?.setTyping(room, false);
    c.session.typingSentAt = 0;
    return;
  }
  const now = c.now();
  if (now - c.session.typingSentAt <= TYPING_RESEND_MS) return;
  c.session.typingSentAt = now;
  c.session.chat?.setTyping(room, true);
}

/** One page of earlier messages; the answer says whether more remain. A failure waits for the next try. */
export async function loadMore(c: StoreCore, roomId: string): Promise<void> {
  const chat = c.session.chat;
  if (chat === null) return;
  try {
    const more = await chat.loadMore(roomId);
    // Asked before the room's first list (a chat opened before the first sync), the answer knows nothing of
    // the room; the first list's count says whether earlier messages exist.
    if (c.session.chat === chat && c.state.messages[roomId] !== undefined) {
      c.set((s) => ({ hasMore: { ...s.hasMore, [roomId]: more } }));
    }
  } catch {
    // The next scroll tries again.
  }
}
