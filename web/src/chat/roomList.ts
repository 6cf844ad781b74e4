// A room's whole list of bubbles from its loaded live timeline: edits, tapbacks, quotes, read ticks, uploads.
import type { MatrixEvent, Room } from "matrix-js-sdk";
import { IMAGE_TEXT } from "../media";
import { collectReactions } from "../reactions";
import { readByThemUpTo } from "../receipts";
import { voiceText } from "../voice";
import { BuiltMessages } from "./builtMessages";
import { latestEdits, readUpTo, roomEvents, toReaction } from "./events";
import { type ChatMessage, type ChatQuote, quoteText } from "./messages";
import { bubbleOf, newScan, type Scan } from "./restingRun";
import type { Upload } from "./sending";

/** A quote from the loaded messages, else whatever the service knows or starts fetching. */
export type QuoteSource = (eventId: string) => ChatQuote;

/** One's own messages that the SDK does not hold yet: those waiting for their recipients, and the uploads. */
export interface Outgoing {
  waiting: readonly MatrixEvent[];
  uploads: readonly [string, Upload][];
}

/**
 * `built` keeps the room's bubbles from one build to the next, and what its leading events at rest gave, so that
 * a build goes over the newer events only; a new one builds every bubble afresh.
 */
export function buildRoomList(
  room: Room,
  me: string,
  outgoing: Outgoing,
  quoteElsewhere: QuoteSource,
  built = new BuiltMessages(me),
): ChatMessage[] {
  const events = [...roomEvents(room), ...outgoing.waiting];
  const edits = latestEdits(events);
  const add = (i: number, into: Scan) => {
    const event = events[i];
    const sender = event.getSender();
    if (sender) into.senders.add(sender);
    const reaction = toReaction(event);
    if (reaction) into.reactions.push(reaction);
    const id = event.getId();
    const edit = id ? edits.get(id) : undefined;
    const message = built.message(event, edit);
    if (!message) return;
    const at = into.messages.push(message) - 1;
    if (id && edit) into.edits.set(id, { edit, content: edit.getContent() });
    if (message.eventId) into.byEventId.set(message.eventId, at);
    if (message.reply) into.quoting.push(at);
    // The homeserver's copy of one's own message: the friend's reading can reach it.
    if (message.own && event.status === null && message.eventId) into.sentAt.set(message, i);
  };
  const { length: restingEvents, scan: resting } = built.resting.over(events, edits, add);
  const newer = newScan();
  for (let i = restingEvents; i < events.length; i++) add(i, newer);

  const messages = resting.messages.concat(newer.messages);
  const grouped = collectReactions(resting.reactions.concat(newer.reactions), me);
  const quoteOf = (eventId: string): ChatQuote => {
    const quoted = bubbleOf(newer, eventId) ?? bubbleOf(resting, eventId);
    return quoted ? { eventId, own: quoted.own, text: quoteText(quoted) } : quoteElsewhere(eventId);
  };
  const others = new Set([...room.getMembers().map((member) => member.userId), ...resting.senders, ...newer.senders]);
  others.delete(me);
  const sentAt = { get: (message: ChatMessage) => resting.sentAt.get(message) ?? newer.sentAt.get(message) };
  const readByThem = readByThemUpTo(messages, sentAt, readUpTo(room, events, others));
  const show = (message: ChatMessage, i: number) => {
    const tapbacks = message.eventId ? grouped.get(message.eventId) : undefined;
    return built.withExtras(message, {
      reactions: tapbacks && message.kind !== "nudge" && message.kind !== "deleted" ? tapbacks : undefined,
      reply: message.reply ? quoteOf(message.reply.eventId) : undefined,
      read: i <= readByThem && message.own,
    });
  };
  const tapped = new Set(newer.reactions.map((reaction) => reaction.target));
  const settled = resting.messages.length;
  const list = built.resting
    .bubbles(readByThem, tapped, (i) => show(messages[i], i))
    .concat(newer.messages.map((message, k) => show(message, settled + k)));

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
