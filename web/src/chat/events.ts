// Reading Matrix timeline events: bubbles, edits, tapbacks, replies, pictures, voice notes and unread counts.
import { type IContent, type MatrixEvent, ReceiptType, type Room } from "matrix-js-sdk";
import { IMAGE_TEXT } from "../media";
import type { ReactionEvent } from "../reactions";
import { voiceText } from "../voice";
import { type ChatImage, type ChatMessage, type ChatVoice, NUDGE_BODY, NUDGE_TYPE, UNDECRYPTABLE_TEXT } from "./messages";

/** The voice waveform's scale on the wire. */
export const WAVE_MAX = 1024;
/** Unread counts stop here. */
export const UNREAD_MAX = 99;

const MESSAGE = "m.room.message";
const ENCRYPTED = "m.room.encrypted";
const ANNOTATION = "m.annotation";
const REPLACE = "m.replace";

type Content = Record<string, unknown>;

function isRecord(value: unknown): value is Content {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A number only when it is finite and above 0. */
function positive(value: unknown): number | undefined {
  return typeof value === "number" && Number.isFinite(value) && value > 0 ? value : undefined;
}

/** The SDK's steps of this device's event on its way up, which all show alike. */
export function isOnTheWayStatus(status: string | null | undefined): boolean {
  return status === "encrypting" || status === "queued" || status === "sending";
}

/** This device's event still on its way up (or stopped on the way). */
export function isOnTheWay(event: MatrixEvent): boolean {
  return isOnTheWayStatus(event.status);
}

/**
 * The room's loaded events, oldest first: the live timeline as the homeserver ordered it, then this device's own
 * events that the homeserver has not placed in it yet, in the order they were sent.
 */
export function roomEvents(room: Room): MatrixEvent[] {
  return [...room.getLiveTimeline().getEvents(), ...room.getPendingEvents()];
}

/** A bubble's identity: the transaction id it was sent with, else the event id, else empty. */
export function messageIdOf(event: MatrixEvent): string {
  const unsigned = event.getUnsigned().transaction_id;
  return event.getTxnId() ?? (typeof unsigned === "string" ? unsigned : undefined) ?? event.getId() ?? "";
}

/** The event id of the message this one replies to: from the clear wire content, else the decrypted one. */
export function replyTargetOf(event: MatrixEvent): string | undefined {
  for (const content of [event.getWireContent(), event.getOriginalContent()]) {
    const relation = isRecord(content["m.relates_to"]) ? content["m.relates_to"] : undefined;
    const inReplyTo = relation && isRecord(relation["m.in_reply_to"]) ? relation["m.in_reply_to"] : undefined;
    if (typeof inReplyTo?.event_id === "string" && inReplyTo.event_id) return inReplyTo.event_id;
  }
  return undefined;
}

/** Drops a quoted reply fallback ("> " lines, then an empty line) from the start of a body. */
export function stripReplyFallback(body: string): string {
  if (!body.startsWith("> ")) return body;
  const lines = body.split("\n");
  const first = lines.findIndex((line) => !line.startsWith(">"));
  return first > 0 && lines[first] === "" ? lines.slice(first + 1).join("\n") : body;
}

export function isNudge(content: IContent): boolean {
  if (content.msgtype === NUDGE_TYPE) return true;
  return content.msgtype === "m.emote" && (content[NUDGE_TYPE] === true || content.body === NUDGE_BODY);
}

/** The file of a picture or note: where it is, its encryption descriptor and its info block. */
function attachmentOf(content: IContent): (Pick<ChatImage, "mxc" | "file"> & { info: Content }) | null {
  const file = isRecord(content.file) && typeof content.file.url === "string" ? content.file : undefined;
  const uri = file ? file.url : content.url;
  if (typeof uri !== "string" || !uri.startsWith("mxc://")) return null;
  return {
    mxc: uri,
    ...(file ? { file: file as unknown as ChatImage["file"] } : {}),
    info: isRecord(content.info) ? content.info : {},
  };
}

function sizes(info: Content, keys: readonly ("w" | "h" | "size")[]): Partial<Record<"w" | "h" | "size", number>> {
  const out: Partial<Record<"w" | "h" | "size", number>> = {};
  for (const key of keys) {
    const value = positive(info[key]);
    if (value !== undefined) out[key] = value;
  }
  return out;
}

export function imageFromContent(content: IContent): ChatImage | null {
  const attachment = attachmentOf(content);
  if (!attachment) return null;
  const { info, ...where } = attachment;
  const name =
    typeof content.filename === "string"
      ? content.filename
      : typeof content.body === "string" && content.body
        ? content.body
        : "image";
  return {
    ...where,
    mimetype: typeof info.mimetype === "string" ? info.mimetype : "",
    name,
    ...sizes(info, ["w", "h", "size"]),
  };
}

export function voiceFromContent(content: IContent): ChatVoice | null {
  if (content.msgtype !== "m.audio") return null;
  const attachment = attachmentOf(content);
  if (!attachment) return null;
  const { info, ...where } = attachment;
  const audio = isRecord(content["org.matrix.msc1767.audio"]) ? content["org.matrix.msc1767.audio"] : {};
  const duration = positive(audio.duration) ?? positive(info.duration) ?? 0;
  const waveform = Array.isArray(audio.waveform)
    ? audio.waveform.map((value) =>
        typeof value === "number" && Number.isFinite(value) ? Math.min(1, Math.max(0, value / WAVE_MAX)) : 0,
      )
    : [];
  return {
    ...where,
    mimetype: typeof info.mimetype === "string" ? info.mimetype : "",
    ...sizes(info, ["size"]),
    duration: Math.round(duration),
    waveform,
  };
}

function newContentOf(edit: MatrixEvent): IContent | null {
  const content = edit.getContent()["m.new_content"];
  return isRecord(content) && typeof content.msgtype === "string" ? content : null;
}

/**
 * The bubble of a timeline event, or null when it shows none (relations, state, cancelled echoes, empty
 * texts, events still decrypting). `edit` is the message's newest edit (`latestEdits`).
 */
export function toMessage(event: MatrixEvent, me: string, edit?: MatrixEvent): ChatMessage | null {
  if (event.status === "cancelled") return null;
  if (event.isRelation(ANNOTATION) || event.isRelation(REPLACE)) return null;

  const own = event.getSender() === me;
  const id = messageIdOf(event);
  const ts = event.getTs();
  const serverId = event.getId();
  const eventId = serverId?.startsWith("$") ? { eventId: serverId } : {};
  const type = event.getType();

  if (event.isRedacted() || event.localRedactionEvent()) {
    if (type !== MESSAGE && type !== ENCRYPTED && event.getWireType() !== ENCRYPTED) return null;
    return { id, kind: "deleted", text: "", own, ts, pending: false, failed: false, ...eventId };
  }

  const target = replyTargetOf(event);
  const common = {
    id,
    own,
    ts,
    pending: isOnTheWay(event),
    failed: event.status === "not_sent",
    ...eventId,
    ...(target ? { reply: { eventId: target } } : {}),
  };

  if (event.isDecryptionFailure() || type === ENCRYPTED) {
    if (event.isBeingDecrypted()) return null;
    return { ...common, kind: "undecryptable", text: UNDECRYPTABLE_TEXT };
  }
  if (type !== MESSAGE) return null;

  const replaced = edit && edit.getSender() === event.getSender() ? newContentOf(edit) : null;
  const content = replaced ?? event.getOriginalContent<IContent>();
  const edited = replaced ? { edited: true } : {};
  const rawBody = typeof content.body === "string" ? content.body : "";
  const body = target ? stripReplyFallback(rawBody) : rawBody;

  if (isNudge(content)) return { ...common, ...edited, kind: "nudge", text: body || NUDGE_BODY };
  if (content.msgtype === "m.image") {
    const image = imageFromContent(content);
    if (image) return { ...common, ...edited, kind: "image", text: IMAGE_TEXT, image };
  }
  if (content.msgtype === "m.audio") {
    const voice = voiceFromContent(content);
    if (voice) return { ...common, ...edited, kind: "voice", text: voiceText(voice.duration), voice };
  }
  if (!body) return null;
  return { ...common, ...edited, kind: "text", text: body };
}

/**
 * The newest edit of each message, by its event id. Only the message's own sender can edit it; this device's
 * edit on its way up wins, then the latest timestamp, then the later in the timeline.
 */
export function latestEdits(events: readonly MatrixEvent[]): Map<string, MatrixEvent> {
  let senders: Map<string, string> | undefined;
  const edits = new Map<string, MatrixEvent>();
  for (const event of events) {
    if (!event.isRelation(REPLACE)) continue;
    if (event.isRedacted() || event.localRedactionEvent()) continue;
    if (event.status === "cancelled" || event.status === "not_sent") continue;
    const target = event.getRelation()?.event_id;
    senders ??= sendersById(events);
    if (!target || senders.get(target) !== event.getSender()) continue;
    if (!newContentOf(event)) continue;
    const held = edits.get(target);
    if (!held || event.status !== null || (held.status === null && event.getTs() >= held.getTs())) {
      edits.set(target, event);
    }
  }
  return edits;
}

function sendersById(events: readonly MatrixEvent[]): Map<string, string> {
  const senders = new Map<string, string>();
  for (const event of events) {
    const id = event.getId();
    const sender = event.getSender();
    if (id && sender) senders.set(id, sender);
  }
  return senders;
}

/** A live tapback, or null for anything else (including one taken off or never sent). */
export function toReaction(event: MatrixEvent): ReactionEvent | null {
  if (!event.isRelation(ANNOTATION)) return null;
  if (event.isRedacted() || event.localRedactionEvent()) return null;
  if (event.status === "cancelled" || event.status === "not_sent") return null;
  const relation = event.getRelation();
  const sender = event.getSender();
  if (!relation?.event_id || typeof relation.key !== "string" || !sender) return null;
  return { target: relation.event_id, key: relation.key, sender };
}

/** A message or encrypted event that is not a tapback or an edit. */
function isCountable(event: MatrixEvent): boolean {
  const type = event.getType();
  return (type === MESSAGE || type === ENCRYPTED) && !event.isRelation(ANNOTATION) && !event.isRelation(REPLACE);
}

/**
 * How far these readers have read the events (oldest first): the index of the newest event that one of them sent
 * or that one of their read receipts names, -1 when none is among them. Reading is in order, so everything up to
 * that index is read. One pass back from the newest event, however long the chat: the SDK's own check searches
 * the timeline again for every event it is asked about.
 */
export function readUpTo(room: Room, events: readonly MatrixEvent[], readers: ReadonlySet<string>): number {
  const receipts = new Set<string>();
  for (const reader of readers) {
    // The homeserver's receipts and the SDK's own (this device's just sent, or one it inferred), public or not.
    for (const type of [ReceiptType.Read, ReceiptType.ReadPrivate]) {
      for (const real of [true, false]) {
        const eventId = room.getReadReceiptForUserId(reader, real, type)?.eventId;
        if (eventId) receipts.add(eventId);
      }
    }
  }
  for (let i = events.length - 1; i >= 0; i--) {
    const event = events[i];
    const sender = event.getSender();
    // One's own events still on their way (or stopped on it) say nothing of what one has seen.
    if (sender && readers.has(sender) && !event.status) return i;
    const id = event.getId();
    if (id && receipts.has(id)) return i;
  }
  return -1;
}

/** Whether a receipt event tells only of this account's own reading, which changes no bubble. */
export function onlyOwnReceipts(event: MatrixEvent, me: string): boolean {
  return Object.values(event.getContent()).every(
    (byType) =>
      isRecord(byType) &&
      Object.values(byType).every((byUser) => isRecord(byUser) && Object.keys(byUser).every((user) => user === me)),
  );
}

/** The friend's messages after what this account has read or sent, at most 99. */
export function unreadCount(room: Room, me: string): number {
  const events = room.getLiveTimeline().getEvents();
  let count = 0;
  for (let i = events.length - 1, read = readUpTo(room, events, new Set([me])); i > read && count < UNREAD_MAX; i--) {
    const event = events[i];
    if (isCountable(event) && !event.isRedacted()) count += 1;
  }
  return count;
}
