// Chat bubbles as the views draw them, and the rules the views and the store apply to them.
import type { EncryptedFile } from "../media";
import type { ChatReaction } from "../reactions";

/** The event type and content key of a nudge; also its older message type. */
export const NUDGE_TYPE = "ai.kestrune.nudge";
export const NUDGE_BODY = "⚡ nudged you";
export const UNDECRYPTABLE_TEXT = "Couldn't decrypt this message";

export type ChatKind = "text" | "nudge" | "undecryptable" | "image" | "voice" | "deleted";

/** What a reply quotes. */
export interface ChatQuote {
  eventId: string;
  /** Whether this account wrote the quoted message; absent until known. */
  own?: boolean;
  /** The quoted message on one line; absent while it loads or when it can't be found. */
  text?: string;
}

/** The picture of an image message. */
export interface ChatImage {
  /** The file's mxc URI (of the ciphertext in an encrypted room); empty while uploading. */
  mxc: string;
  file?: EncryptedFile;
  /** Empty when the event gives none. */
  mimetype: string;
  name: string;
  w?: number;
  h?: number;
  size?: number;
  /** An object URL of one's own file while it uploads. */
  localUrl?: string;
}

/** The note of a voice message. */
export interface ChatVoice {
  mxc: string;
  file?: EncryptedFile;
  mimetype: string;
  size?: number;
  /** Milliseconds; 0 when the sender did not say. */
  duration: number;
  /** Amplitudes from 0 to 1, oldest first; empty when the sender sent none. */
  waveform: number[];
  localUrl?: string;
}

/** One bubble. */
export interface ChatMessage {
  /** Stays the same from the first pending bubble to the homeserver's event. */
  id: string;
  kind: ChatKind;
  text: string;
  edited?: boolean;
  own: boolean;
  /** Ms since the epoch. */
  ts: number;
  pending: boolean;
  failed: boolean;
  image?: ChatImage;
  voice?: ChatVoice;
  /** 0 to 1, while one's own picture or note uploads. */
  progress?: number;
  read?: boolean;
  reactions?: ChatReaction[];
  /** Only ids that begin with "$". */
  eventId?: string;
  reply?: ChatQuote;
}

/** Whether the bubble can be replied to (and take tapbacks). */
export function canReply(message: ChatMessage): boolean {
  return (
    (message.kind === "text" || message.kind === "image" || message.kind === "voice") &&
    !message.pending &&
    !message.failed &&
    !!message.eventId
  );
}

export function canEdit(message: ChatMessage): boolean {
  return message.own && message.kind === "text" && !message.pending && !message.failed && !!message.eventId;
}

/** One's own message that has either failed or reached the homeserver; one on its way can't be deleted. */
export function canDelete(message: ChatMessage): boolean {
  const deletable =
    message.kind === "text" || message.kind === "image" || message.kind === "voice" || message.kind === "undecryptable";
  return message.own && deletable && (message.failed || (!message.pending && !!message.eventId));
}

export function deletedLine(message: ChatMessage, friendName: string): string {
  return message.own ? "You deleted a message" : `${friendName} deleted a message`;
}

/** A message as one line, for a reply's quote. */
export function quoteText(message: ChatMessage): string {
  switch (message.kind) {
    case "image":
      return "Photo";
    case "voice":
      return "Voice note";
    case "undecryptable":
      return UNDECRYPTABLE_TEXT;
    case "deleted":
      return "Deleted message";
    default:
      return oneLine(message.text);
  }
}

/** Every run of white space made one blank, the ends dropped. */
export function oneLine(text: string): string {
  return text.replace(/\s+/g, " ").trim();
}

/** The line over a reply's bubble. */
export function replyCaption(ownReply: boolean, quote: ChatQuote, friendName: string): string {
  if (ownReply) {
    if (quote.own === true) return "You replied to yourself";
    if (quote.own === false) return `You replied to ${friendName}`;
    return "You replied";
  }
  return quote.own === true ? `${friendName} replied to you` : `${friendName} replied`;
}

/**
 * What a message alert lists: the friend's newest texts, pictures and notes back to one's own last message,
 * as many as are unread but at least one; oldest first.
 */
export function unreadFromThem(list: readonly ChatMessage[], unread: number): ChatMessage[] {
  const wanted = Math.max(1, unread);
  const taken: ChatMessage[] = [];
  for (let i = list.length - 1; i >= 0 && taken.length < wanted; i--) {
    const message = list[i];
    if (message.own) break;
    if (message.kind === "text" || message.kind === "voice" || message.kind === "image") taken.push(message);
  }
  return taken.reverse();
}
