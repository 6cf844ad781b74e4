// A room's whole list of bubbles from its loaded live timeline: edits, tapbacks, quotes, read ticks, uploads.
import type { MatrixEvent, Room } from "matrix-js-sdk";
import { IMAGE_TEXT } from "../media";
import { collectReactions, type ReactionEvent } from "../reactions";
import { readByThemUpTo } from "../receipts";
import { voiceText } from "../voice";
import { BuiltMessages } from "./builtMessages";
import { latestEdits, readUpTo, roomEvents, toReaction } from "./events";
import { type ChatMessage, type ChatQuote, quoteText } from "./messages";
import type { Upload } from "./sending";

/** A quote from the loaded messages, else whatever the service knows or starts fetching. */
export type QuoteSource = (eventId: string) => ChatQuote;

/** One's own messages that the SDK does not hold yet: those waiting for their recipients, and the uploads. */
export interface Outgoing {
  waiting: readonly MatrixEvent[];
  uploads: readonly [string, Upload][];
}

/** `built` keeps the room's bubbles from one build to the next; a new one builds every bubble afresh. */
export function buildRoomList(
  room: Room,
  me: string,
  outgoing: Outgoing,
  quoteElsewhere: QuoteSource,
  built = new BuiltMessages(me),
): ChatMessage[] {
  const others = new Set(room.getMembers().map((member) => member.userId));
  const events = [...roomEvents(room), ...outgoing.waiting];
  const edits = latestEdits(events);
  const reactions: ReactionEvent[] = [];
  const byEventId = new Map<string, ChatMessage>();
  const sentAt = new Map<ChatMessage, number>();
  const messages: ChatMessage[] = [];

  for (let i = 0; i < events.length; i++) {
    const event = events[i];
    const sender = event.getSender();
    if (sender) others.add(sender);
    const reaction = toReaction(event);
    if (reaction) reactions.push(reaction);
    const id = event.getId();
    const message = built.message(event, id ? edits.get(id) : undefined);
    if (!message) continue;
    messages.push(message);
    if (message.eventId) byEventId.set(message.eventId, message);
    // The homeserver's copy of one's own message: the friend's reading can reach it.
    if (message.own && event.status === null && message.eventId) sentAt.set(message, i);
  }

  const grouped = collectReactions(reactions, me);
  const quoteOf = (eventId: string): ChatQuote => {
    const quoted = byEventId.get(eventId);
    return quoted ? { eventId, own: quoted.own, text: quoteText(quoted) } : quoteElsewhere(eventId);
  };
  others.delete(me);
  const readByThem = readByThemUpTo(messages, sentAt, readUpTo(room, events, others));
  const list = messages.map((message, i) => {
    const tapbacks = message.eventId ? grouped.get(message.eventId) : undefined;
    return built.withExtras(message, {
      reactions: tapbacks && message.kind !== "nudge" && message.kind !== "deleted" ? tapbacks : undefined,
      reply: message.reply ? quoteOf(message.reply.eventId) : undefined,
      read: i <= readByThem && message.own,
    });
  });

  const shown = new Set(outgoing.uploads.length > 0 ? list.map((message) => message.id) : []);
  for (const [txnId, upload] of outgoing.uploads) {
    if (shown.has(txnId)) continue;
    list.push(uploadMessage(txnId, upload, upload.replyTo ? quoteOf(upload.replyTo) : undefined));
  }
  return list;
}

/** The bubble of one's own picture or voice note while it uploads (or after its upload failed). */
function uploadMessage(txnId: string, upload: Upload, reply: ChatQuote | undefined): ChatMessage {
  const common = {
    id: txnId,
    own: true,
    ts: upload.ts,
    pending: !upload.failed,
    failed: upload.failed,
    progress: upload.progress,
    ...(reply ? { reply } : {}),
  };
  return upload.voice
    ? { ...common, kind: "voice", text: voiceText(upload.voice.duration), voice: upload.voice }
    : { ...common, kind: "image", text: IMAGE_TEXT, image: upload.image };
}
