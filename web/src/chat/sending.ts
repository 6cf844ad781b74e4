// Sending into a room: texts, nudges, pictures and voice notes with their uploads, tapbacks, edits, deletions.
import {
  EventStatus,
  EventType,
  type IContent,
  type MatrixClient,
  MatrixEvent,
  MatrixEventEvent,
  MsgType,
  RelationType,
  type Room,
} from "matrix-js-sdk";
import type { RoomMessageEventContent } from "matrix-js-sdk/lib/@types/events.js";
import { encryptAttachment, type EncryptedFile } from "../media";
import type { Recording } from "../recorder";
import { tapback } from "../reactions";
import { voiceFilename } from "../voice";
import { latestEdits, messageIdOf, roomEvents, toMessage, toReaction, WAVE_MAX } from "./events";
import type { MediaCache } from "./mediaCache";
import { type ChatImage, type ChatVoice, NUDGE_BODY, NUDGE_TYPE } from "./messages";
import { SendRefused } from "./ready";
import { recipientsReady } from "./recipients";

/** What the sender needs of the service it belongs to. */
export interface SendingLink {
  /** This account's Matrix user id. */
  me(): string;
  currentClient(): MatrixClient | null;
  /** The client and the room when the room can take a send; else throws the person's sentence. */
  requireRoom(roomId: string): { client: MatrixClient; room: Room };
  /** As `requireRoom`, after waiting a while for a room that the synced client doesn't know yet. */
  roomToSendTo(roomId: string): Promise<{ client: MatrixClient; room: Room }>;
  markChanged(roomId: string): void;
}

/** One's own picture or voice note on its way up, before its event exists. */
export interface Upload {
  roomId: string;
  blob: Blob;
  /** For a voice note only the type, the file name, the size and the local URL. */
  image: ChatImage;
  replyTo?: string;
  voice?: ChatVoice;
  /** When the send started, ms. */
  ts: number;
  failed: boolean;
  progress: number;
}

/** The picture's name and pixel size as the picker or the paste gave them. */
export interface ImageInfo {
  name: string;
  w?: number;
  h?: number;
}

const VOICE_BODY = "Voice message";

function replyRelation(replyTo: string | undefined): IContent {
  return replyTo ? { "m.relates_to": { "m.in_reply_to": { event_id: replyTo } } } : {};
}

/** Sends message content with keys of this system's own that the SDK's typings don't describe. */
function sendMessage(client: MatrixClient, roomId: string, content: IContent, txnId?: string): Promise<unknown> {
  return client.sendMessage(roomId, content as RoomMessageEventContent, txnId);
}

/** How a message waiting for its recipients shows: this device's echo on its way up, under its transaction id. */
function waitingEcho(me: string, roomId: string, content: IContent, txnId: string): MatrixEvent {
  const echo = new MatrixEvent({
    type: EventType.RoomMessage,
    content,
    sender: me,
    room_id: roomId,
    origin_server_ts: Date.now(),
    event_id: `~${roomId}:${txnId}`,
  });
  echo.setTxnId(txnId);
  echo.setStatus(EventStatus.SENDING);
  return echo;
}

function localUrlOf(blob: Blob): string | undefined {
  return typeof URL.createObjectURL === "function" ? URL.createObjectURL(blob) : undefined;
}

function isCancellable(event: MatrixEvent): boolean {
  return event.status === "not_sent" || event.status === "queued" || event.status === "encrypting";
}

/** The event id once the homeserver has the event, or null when it never will (not sent, cancelled). */
function serverIdOf(event: MatrixEvent): Promise<string | null> {
  return new Promise((resolve) => {
    const check = (): boolean => {
      const id = event.getId();
      if (id?.startsWith("$")) resolve(id);
      else if (event.status === "not_sent" || event.status === "cancelled") resolve(null);
      else return false;
      event.off(MatrixEventEvent.Status, check);
      event.off(MatrixEventEvent.LocalEventIdReplaced, check);
      return true;
    };
    if (check()) return;
    event.on(MatrixEventEvent.Status, check);
    event.on(MatrixEventEvent.LocalEventIdReplaced, check);
  });
}

export class Sender {
  /** By the transaction id that the event will be sent with. */
  private readonly uploads = new Map<string, Upload>();
  /** Messages waiting until everyone in their encrypted room has a device, by transaction id. */
  private readonly waiting = new Map<string, MatrixEvent>();
  /** Per room, the one wait for its recipients' devices that the messages sent meanwhile share, in order. */
  private readonly recipients = new Map<string, Promise<void>>();
  /** Rooms whose recipients all had a device in this run: their messages go at once. */
  private readonly readable = new Set<string>();

  constructor(
    private readonly link: SendingLink,
    private readonly media: MediaCache,
  ) {}

  /** The room's uploads in the order they were started, with their transaction ids. */
  uploadsIn(roomId: string): [string, Upload][] {
    return [...this.uploads].filter(([, upload]) => upload.roomId === roomId);
  }

  /** The room's messages that wait for their recipients' devices, in the order they were sent. */
  waitingIn(roomId: string): MatrixEvent[] {
    return [...this.waiting.values()].filter((echo) => echo.getRoomId() === roomId);
  }

  /** Forgets every upload (a running one then ends without sending) and revokes their local URLs. */
  clear(): void {
    for (const upload of this.uploads.values()) this.revoke(upload);
    this.uploads.clear();
    this.waiting.clear();
    this.recipients.clear();
    this.readable.clear();
  }

  async send(roomId: string, text: string, replyTo?: string): Promise<void> {
    const body = text.trim();
    if (!body) return;
    // Into a room the client knows the message goes at once, so the engine's first store reads are on their way
    // before the keypress's changes are drawn.
    const known = this.link.currentClient()?.getRoom(roomId);
    const { client, room } = known ? this.link.requireRoom(roomId) : await this.link.roomToSendTo(roomId);
    const sending = this.sendReadable(client, room, { msgtype: MsgType.Text, body, ...replyRelation(replyTo) });
    this.stopTypingAfter(sending, client, roomId);
    await sending;
  }

  async nudge(roomId: string): Promise<void> {
    const { client, room } = await this.link.roomToSendTo(roomId);
    await this.sendReadable(client, room, { msgtype: MsgType.Emote, body: NUDGE_BODY, [NUDGE_TYPE]: true });
  }

  async sendImage(roomId: string, file: Blob, info: ImageInfo, replyTo?: string): Promise<void> {
    const { client } = await this.link.roomToSendTo(roomId);
    const image: ChatImage = {
      mxc: "",
      mimetype: file.type,
      name: info.name || "image",
      ...(info.w ? { w: info.w } : {}),
      ...(info.h ? { h: info.h } : {}),
      size: file.size,
    };
    return this.startUpload(client, roomId, file, image, undefined, replyTo);
  }

  async sendVoice(roomId: string, recording: Recording): Promise<void> {
    const { client } = await this.link.roomToSendTo(roomId);
    const type = recording.mimetype || recording.blob.type || "audio/mp4";
    const image: ChatImage = { mxc: "", mimetype: type, name: voiceFilename(type), size: recording.blob.size };
    const voice: ChatVoice = {
      mxc: "",
      mimetype: type,
      size: recording.blob.size,
      duration: Math.round(recording.duration),
      waveform: recording.waveform,
    };
    return this.startUpload(client, roomId, recording.blob, image, voice);
  }

  async react(roomId: string, messageId: string, emoji: string): Promise<void> {
    const { client, room } = this.link.requireRoom(roomId);
    const events = roomEvents(room);
    const target = events.find((event) => {
      if (messageIdOf(event) !== messageId) return false;
      const message = toMessage(event, this.link.me());
      return message !== null && message.kind !== "deleted";
    });
    const targetId = target?.getId();
    if (!targetId?.startsWith("$")) throw new Error("That message hasn't sent yet.");

    const mine = events.flatMap((event) => {
      const reaction = toReaction(event);
      return reaction && reaction.target === targetId && reaction.sender === this.link.me() ? [{ key: reaction.key, event }] : [];
    });
    const { off, on } = tapback(mine, emoji);
    const changes = off.map(({ event }) => this.takeOff(client, roomId, event));
    if (on !== null) {
      changes.push(
        client
          .sendEvent(roomId, EventType.Reaction, {
            "m.relates_to": { rel_type: RelationType.Annotation, event_id: targetId, key: on },
          })
          .then(() => {}),
      );
    }
    await Promise.all(changes);
  }

  async edit(roomId: string, messageId: string, text: string): Promise<void> {
    const body = text.trim();
    const { client, room } = this.link.requireRoom(roomId);
    const event = this.ownEvent(room, messageId);
    const eventId = event?.getId();
    if (!event || !eventId?.startsWith("$")) throw new Error("That message hasn't sent yet.");
    const shown = toMessage(event, this.link.me(), latestEdits(roomEvents(room)).get(eventId));
    if (shown?.kind !== "text") throw new Error("Only text messages can be edited.");
    if (!body) throw new Error("A message can't be empty. Delete it instead.");
    if (body === shown.text) return;

    const txnId = client.makeTxnId();
    const content = {
      msgtype: "m.text",
      body: `* ${body}`,
      "m.new_content": { msgtype: "m.text", body },
      "m.relates_to": { rel_type: "m.replace", event_id: eventId },
    };
    const sending = sendMessage(client, roomId, content, txnId);
    this.stopTypingAfter(sending, client, roomId);
    try {
      await sending;
    } catch (error) {
      this.takeBack(client, room, txnId);
      throw error;
    }
  }

  async deleteMessage(roomId: string, messageId: string): Promise<void> {
    const upload = this.uploads.get(messageId);
    if (upload) {
      if (!upload.failed) throw new Error("That message is still sending.");
      this.uploads.delete(messageId);
      this.revoke(upload);
      this.link.markChanged(upload.roomId);
      return;
    }
    const { client, room } = this.link.requireRoom(roomId);
    const event = this.ownEvent(room, messageId);
    if (!event) throw new Error("That message isn't here any more.");
    if (event.isRedacted() || event.localRedactionEvent()) return;
    if (isCancellable(event)) {
      client.cancelPendingEvent(event);
      this.link.markChanged(roomId);
      return;
    }
    const eventId = event.getId();
    if (!eventId?.startsWith("$")) throw new Error("That message is still sending.");
    const txnId = client.makeTxnId();
    try {
      await client.redactEvent(roomId, eventId, txnId);
    } catch (error) {
      this.takeBack(client, room, txnId);
      throw error;
    }
  }

  async resend(roomId: string, messageId: string): Promise<void> {
    const upload = this.uploads.get(messageId);
    if (upload?.failed) return this.runUpload(messageId);
    const { client, room } = this.link.requireRoom(roomId);
    const event = room
      .getPendingEvents()
      .find((candidate) => candidate.status === "not_sent" && messageIdOf(candidate) === messageId);
    if (event) await client.resendEvent(event, room);
  }

  /**
   * Sends a message once everyone in the room can read it. In an encrypted room where someone has no device yet,
   * it shows as on its way while it waits, under the transaction id that its echo then takes over.
   */
  private async sendReadable(client: MatrixClient, room: Room, content: IContent): Promise<void> {
    const wait = this.recipientsOf(client, room);
    if (wait === null) {
      await sendMessage(client, room.roomId, content);
      return;
    }
    const id = client.makeTxnId();
    this.waiting.set(id, waitingEcho(this.link.me(), room.roomId, content, id));
    this.link.markChanged(room.roomId);
    await wait;
    // Deleted or signed out meanwhile: nothing goes.
    if (!this.waiting.delete(id) || this.link.currentClient() !== client) return;
    const sending = sendMessage(client, room.roomId, content, id);
    this.link.markChanged(room.roomId);
    await sending;
  }

  /** The wait for the room's recipients' devices, or null when its messages can go at once. */
  private recipientsOf(client: MatrixClient, room: Room): Promise<void> | null {
    const roomId = room.roomId;
    if (this.readable.has(roomId) || !room.hasEncryptionStateEvent()) return null;
    let wait = this.recipients.get(roomId);
    if (!wait) {
      wait = recipientsReady(client, room, this.link.me()).then(() => {
        if (this.recipients.get(roomId) !== wait) return;
        this.recipients.delete(roomId);
        this.readable.add(roomId);
      });
      this.recipients.set(roomId, wait);
    }
    return wait;
  }

  /**
   * The typing notice of false follows the message once its request has been answered: sent beside it, its echo
   * comes back to both people's syncs while the message is being encrypted and delivered, and delays both.
   */
  private stopTypingAfter(sending: Promise<unknown>, client: MatrixClient, roomId: string): void {
    const stop = () => void client.sendTyping(roomId, false, 0).catch(() => {});
    sending.then(stop, stop);
  }

  /** One's own message among the room's loaded events by its bubble id: sent by this account and no relation. */
  private ownEvent(room: Room, messageId: string): MatrixEvent | undefined {
    return roomEvents(room).find(
      (event) => messageIdOf(event) === messageId && event.getSender() === this.link.me() && !event.getRelation(),
    );
  }

  /** Takes one's own tapback off: cancelled while it waits, else redacted once the homeserver has it. */
  private async takeOff(client: MatrixClient, roomId: string, reaction: MatrixEvent): Promise<void> {
    if (reaction.status === "queued" || reaction.status === "encrypting") {
      client.cancelPendingEvent(reaction);
      return;
    }
    const eventId = await serverIdOf(reaction);
    if (eventId) await client.redactEvent(roomId, eventId, client.makeTxnId());
  }

  /** Takes back this device's failed edit or redaction, so that the bubble shows what it did before. */
  private takeBack(client: MatrixClient, room: Room, txnId: string): void {
    const event = room.getEventForTxnId(txnId);
    if (event && isCancellable(event)) {
      try {
        client.cancelPendingEvent(event);
      } catch {
        // It went on by itself; the next list shows whatever it became.
      }
    }
    this.link.markChanged(room.roomId);
  }

  private revoke(upload: Upload): void {
    if (upload.image.localUrl) URL.revokeObjectURL(upload.image.localUrl);
  }

  private startUpload(
    client: MatrixClient,
    roomId: string,
    blob: Blob,
    image: ChatImage,
    voice?: ChatVoice,
    replyTo?: string,
  ): Promise<void> {
    const txnId = client.makeTxnId();
    const localUrl = localUrlOf(blob);
    const upload: Upload = {
      roomId,
      blob,
      image: localUrl ? { ...image, localUrl } : image,
      ...(voice ? { voice: localUrl ? { ...voice, localUrl } : voice } : {}),
      ...(replyTo ? { replyTo } : {}),
      ts: Date.now(),
      failed: false,
      progress: 0,
    };
    this.uploads.set(txnId, upload);
    this.link.markChanged(roomId);
    return this.runUpload(txnId);
  }

  /** Uploads the file (encrypted first in an encrypted room), then hands over to the SDK's local echo. */
  private async runUpload(txnId: string): Promise<void> {
    const upload = this.uploads.get(txnId);
    if (!upload) return;
    const { roomId } = upload;
    upload.failed = false;
    upload.progress = 0;
    this.link.markChanged(roomId);

    let client: MatrixClient;
    let content: IContent;
    try {
      const ready = this.link.requireRoom(roomId);
      client = ready.client;
      const encrypted = ready.room.hasEncryptionStateEvent();
      const sealed = encrypted ? await encryptAttachment(await upload.blob.arrayBuffer()) : null;
      const progressHandler = ({ loaded, total }: { loaded: number; total: number }) => {
        upload.progress = total === 0 ? 0 : loaded / total;
        this.link.markChanged(roomId);
      };
      // Encrypted, the homeserver learns neither the file's name nor its type.
      const { content_uri: mxc } = sealed
        ? await client.uploadContent(new Blob([sealed.data]), {
            type: "application/octet-stream",
            includeFilename: false,
            progressHandler,
          })
        : await client.uploadContent(upload.blob, {
            name: upload.image.name,
            type: upload.image.mimetype,
            progressHandler,
          });
      await this.recipientsOf(client, ready.room);
      if (this.link.currentClient() !== client || this.uploads.get(txnId) !== upload) return;
      if (upload.image.localUrl) this.media.remember(mxc, upload.image.localUrl);
      const where = sealed ? { file: { ...sealed.info, url: mxc } satisfies EncryptedFile } : { url: mxc };
      content = upload.voice ? voiceContent(upload.voice, upload.blob, where) : imageContent(upload, where);
    } catch (error) {
      if (this.uploads.get(txnId) === upload) {
        upload.failed = true;
        this.link.markChanged(roomId);
      }
      // Its bubble shows, failed, with a retry: not a send refused before it showed.
      throw error instanceof SendRefused ? new Error(error.message) : error;
    }

    // From here the local echo, under the same transaction id, shows the bubble.
    const sending = sendMessage(client, roomId, content, txnId);
    this.uploads.delete(txnId);
    this.link.markChanged(roomId);
    await sending;
  }
}

function imageContent(upload: Upload, where: IContent): IContent {
  const { image } = upload;
  return {
    msgtype: "m.image",
    body: image.name,
    info: {
      mimetype: image.mimetype,
      size: upload.blob.size,
      ...(image.w && image.h ? { w: image.w, h: image.h } : {}),
    },
    ...where,
    ...replyRelation(upload.replyTo),
  };
}

function voiceContent(voice: ChatVoice, blob: Blob, where: IContent): IContent {
  const duration = Math.round(voice.duration);
  return {
    msgtype: "m.audio",
    body: VOICE_BODY,
    info: { mimetype: voice.mimetype, size: blob.size, duration },
    "org.matrix.msc1767.text": VOICE_BODY,
    "org.matrix.msc1767.audio": {
      duration,
      waveform: voice.waveform.map((level) => Math.round(Math.min(1, Math.max(0, level)) * WAVE_MAX)),
    },
    "org.matrix.msc3245.voice": {},
    ...where,
  };
}
