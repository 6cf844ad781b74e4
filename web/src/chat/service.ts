// The chat service: one signed-in Matrix device, its watched rooms as lists of bubbles, and sending into them.
import type { MatrixCredentials } from "@ambrel/protocol";
import {
  ClientEvent,
  createClient,
  Direction,
  HttpApiEvent,
  type MatrixClient,
  MatrixEvent,
  MatrixEventEvent,
  MemoryCryptoStore,
  PendingEventOrdering,
  ReceiptType,
  type Room,
  RoomEvent,
  type RoomMember,
  RoomMemberEvent,
  SyncState,
} from "matrix-js-sdk";
import { type RecoveryKeyStore, unsentKey } from "../cryptoStore";
import { type KV, memoryKV } from "../session";
import type { E2eeState } from "../e2ee";
import { ChatEncryption } from "../e2eeService";
import type { IncomingReaction } from "../reactions";
import type { Recording } from "../recorder";
import { cryptoPrefix, startCrypto } from "./crypto";
import { plainly } from "./failures";
import {
  isOnTheWay,
  isOnTheWayStatus,
  latestEdits,
  onlyOwnReceipts,
  readUpTo,
  toMessage,
  toReaction,
  unreadCount,
} from "./events";
import { chatLogger, quietSdkLogs } from "./logging";
import { MediaCache } from "./mediaCache";
import { type ChatImage, type ChatMessage, type ChatQuote, type ChatVoice, quoteText } from "./messages";
import { requireRoom } from "./ready";
import { ROOM_WAIT_MS, roomArrival } from "./roomArrival";
import { BuiltMessages } from "./builtMessages";
import { buildRoomList } from "./roomList";
import { keepUnchanged } from "./unchanged";
import { type ImageInfo, Sender } from "./sending";
import { restoreLocalId, UnsentStore } from "./unsentStore";

/** The callbacks through which the service tells the store what happened. */
export interface ChatEvents {
  /** The room's whole list, oldest first, after every batch that changed it. */
  messages(roomId: string, list: ChatMessage[]): void;
  /** A message from someone else arrived live (not history). */
  incoming(roomId: string, message: ChatMessage): void;
  /** A friend's live tapback on one of one's own messages. */
  reaction?(roomId: string, reaction: IncomingReaction): void;
  /** Right after every list of the room; at most 99. */
  unread(roomId: string, count: number): void;
  /** Someone other than this account started or stopped typing. */
  typing(roomId: string, typing: boolean): void;
  /** At every sync notification: true while the sync works. */
  syncState(running: boolean): void;
  /** Once per start: whether the crypto engine started, with the reason when it did not. */
  crypto(ok: boolean, reason?: string): void;
  /** The homeserver rejected the access token. */
  loggedOut(): void;
  /** The room's end-to-end encryption flag, whenever it differs from the last one reported. */
  encrypted?(roomId: string, on: boolean): void;
  /** Every change of this device's encryption state. */
  e2ee?(state: E2eeState): void;
  /** Runs the callbacks of one flush, so that their changes reach the views as one. */
  batch?(run: () => void): void;
}

export interface ChatOptions {
  /** Keep the crypto keys in IndexedDB; default: whether IndexedDB exists. */
  indexedDB?: boolean;
  /** Let the Matrix logs through. */
  debug?: boolean;
  /** Messages per backfill page. */
  pageSize?: number;
  /** Where this browser holds the recovery key. */
  recoveryKeys?: RecoveryKeyStore;
  /** Run the encryption set-up after the first sync; default on. */
  setUpEncryption?: boolean;
  /** How long a send waits for a room that the synced client doesn't know yet, ms. */
  roomWaitMs?: number;
  /** Where this browser keeps the messages that did not send; in memory only when absent. */
  unsent?: KV;
}

const DEFAULT_PAGE_SIZE = 30;
const INITIAL_SYNC_LIMIT = 30;
/** Alerts only for events stamped no earlier than this before the start. */
const ALERT_GRACE_MS = 5000;
const TYPING_TIMEOUT_MS = 6000;
const RUNNING_STATES: ReadonlySet<SyncState> = new Set([SyncState.Prepared, SyncState.Syncing, SyncState.Catchup]);

export class ChatService {
  private client: MatrixClient | null = null;
  private me = "";
  private deviceId = "";
  private readonly watched = new Set<string>();
  private prepared = false;
  private startedAt = 0;
  private stopped = false;
  /** Ids already reported through `incoming` or `reaction`. */
  private readonly announced = new Set<string>();
  /** Live reactions from others, judged once their batch has been applied. */
  private heard: { roomId: string; event: MatrixEvent }[] = [];
  private readonly typingNow = new Map<string, boolean>();
  /** Room id to the event id of the last read receipt sent. */
  private readonly receipts = new Map<string, string>();
  /** Rooms with news for the next flush: true when their list is built again, false when only their count is. */
  private readonly dirty = new Map<string, boolean>();
  private flushQueued = false;
  /** Each room's list as last reported. */
  private readonly reported = new Map<string, ChatMessage[]>();
  /** Each room's bubbles, kept from one list to the next. */
  private readonly built = new Map<string, BuiltMessages>();
  private readonly encryptedNow = new Map<string, boolean>();
  /** Event id to the one fetch of a quoted message that is not loaded, and to the quote it gave. */
  private readonly quotes = new Map<string, Promise<void>>();
  private readonly quoted = new Map<string, ChatQuote>();
  /** The key-backup check that the crypto start leaves running; the client is stopped only after it. */
  private backupCheck: Promise<void> = Promise.resolve();
  /** The pending stop of the client, which waits for that check. */
  private stopping: Promise<void> = Promise.resolve();
  /** The crypto database prefix in use, and the crypto start's error text. */
  private storePrefix: string | null = null;
  private cryptoError: string | null = null;
  private readonly encryption: ChatEncryption;
  private readonly media = new MediaCache(() => this.client);
  private readonly sender = new Sender(
    {
      me: () => this.me,
      currentClient: () => this.client,
      requireRoom: (roomId) => requireRoom(this.client, this.prepared, roomId),
      roomToSendTo: (roomId) => this.roomToSendTo(roomId),
      markChanged: (roomId) => this.markChanged(roomId),
    },
    this.media,
  );

  constructor(
    private readonly events: ChatEvents,
    private readonly options: ChatOptions = {},
  ) {
    this.encryption = new ChatEncryption(
      {
        client: () => this.client,
        userId: () => this.me,
        deviceId: () => this.deviceId,
        watched: () => this.watched,
        markChanged: (roomId) => this.markChanged(roomId),
        report: (state) => this.events.e2ee?.(state),
      },
      options.recoveryKeys,
    );
  }

  /** The first sync has finished and a client exists. */
  get ready(): boolean {
    return this.prepared && this.client !== null;
  }

  /** The Matrix user id; empty before the first start. */
  get userId(): string {
    return this.me;
  }

  /** This device's encryption state. */
  get e2ee(): E2eeState {
    return this.encryption.state;
  }

  /** The recovery key this browser holds for the signed-in user; none before the start. */
  heldRecoveryKey(): string | null {
    return this.encryption.heldRecoveryKey();
  }

  /** Unlocks earlier messages with a typed or received recovery key. */
  enterRecoveryKey(text: string): Promise<{ total: number; imported: number }> {
    return this.encryption.enterRecoveryKey(text);
  }

  /** Signs the device out on the homeserver and deletes its local stores. */
  wipe(): Promise<void> {
    return this.encryption.wipe(() => {
      this.stop();
      return this.stopping;
    }, this.storePrefix);
  }

  /** Signs the Matrix device in and starts the sync; resolves once the sync has been started. */
  async start(credentials: MatrixCredentials): Promise<void> {
    this.stopped = false;
    this.me = credentials.userId;
    this.deviceId = credentials.deviceId;
    this.startedAt = Date.now();
    const debug = this.options.debug ?? false;
    quietSdkLogs(debug);
    const client = createClient({
      baseUrl: credentials.homeserver,
      userId: credentials.userId,
      accessToken: credentials.accessToken,
      deviceId: credentials.deviceId,
      store: new UnsentStore(this.options.unsent ?? memoryKV(), unsentKey(credentials.userId, credentials.deviceId)),
      timelineSupport: true,
      logger: chatLogger(debug),
      // Never the SDK's browser default, one IndexedDB database shared by every account and tab.
      cryptoStore: new MemoryCryptoStore(),
      cryptoCallbacks: this.encryption.callbacks,
    });
    this.client = client;

    this.storePrefix = cryptoPrefix(credentials.userId, credentials.deviceId);
    const failure = await startCrypto(
      client,
      { useIndexedDB: this.options.indexedDB ?? typeof indexedDB !== "undefined", prefix: this.storePrefix },
      () => !this.stopped && this.client === client,
    );
    if (this.stopped || this.client !== client) {
      // Stopped meanwhile: the result is stale, and an engine that started late goes with its client.
      client.stopClient();
      return;
    }
    this.cryptoError = failure;
    if (failure === null) {
      this.events.crypto(true);
      this.backupCheck = (client.getCrypto()?.checkKeyBackupAndEnable() ?? Promise.resolve()).then(
        () => {},
        () => {},
      );
    } else {
      this.events.crypto(false, failure);
    }

    this.listen(client);
    await client.startClient({
      initialSyncLimit: INITIAL_SYNC_LIMIT,
      lazyLoadMembers: true,
      // One's own messages wait at the end until the homeserver has placed them, and the SDK keeps them for the
      // next start until they are sent or deleted.
      pendingEventOrdering: PendingEventOrdering.Detached,
      threadSupport: false,
    });
  }

  /** Stops the client and forgets everything of this run; a stopped service is not started again. */
  stop(): void {
    this.stopped = true;
    const client = this.client;
    this.client = null;
    this.prepared = false;
    if (client) {
      client.removeAllListeners();
      // The SDK's own backup check does not catch its failures; stopping under it trips the freed engine.
      this.stopping = this.backupCheck.then(() => client.stopClient());
    }
    this.watched.clear();
    this.typingNow.clear();
    this.announced.clear();
    this.heard = [];
    this.sender.clear();
    this.media.clear();
    this.quotes.clear();
    this.quoted.clear();
    this.reported.clear();
    this.built.clear();
  }

  /** Follows these rooms; each new one gets its list at the next flush after the first sync. */
  watch(roomIds: readonly (string | null | undefined)[]): void {
    for (const roomId of roomIds) {
      if (!roomId || this.watched.has(roomId)) continue;
      this.watched.add(roomId);
      this.markChanged(roomId);
    }
  }

  /** The server says some rooms have news: sync now, in case the SDK is backing off. */
  poke(_roomIds?: readonly string[]): void {
    this.client?.retryImmediately();
  }

  isRoomEncrypted(roomId: string): boolean {
    return this.client?.getRoom(roomId)?.hasEncryptionStateEvent() ?? false;
  }

  setTyping(roomId: string, typing: boolean): void {
    const client = this.client;
    if (!client?.getRoom(roomId)) return;
    client.sendTyping(roomId, typing, typing ? TYPING_TIMEOUT_MS : 0).catch(() => {});
  }

  /**
   * Sends a read receipt on the room's newest message from someone else, when one is due. Only a message that
   * shows is read: one that did not decrypt (or is still decrypting) gets no receipt, so its sender never sees it
   * read.
   */
  markRead(roomId: string): void {
    const client = this.client;
    const room = client?.getRoom(roomId);
    if (!client || !room) return;
    const events = room.getLiveTimeline().getEvents();
    const at = events.findLastIndex((event) => event.status === null && event.getId()?.startsWith("$") && this.shows(event));
    const newest = events[at];
    const eventId = newest?.getId();
    if (!newest || !eventId) return;
    if (readUpTo(room, events, new Set([this.me])) >= at) return;
    if (this.receipts.get(roomId) === eventId) return;
    this.receipts.set(roomId, eventId);
    client.sendReadReceipt(newest, ReceiptType.Read).then(
      // Only a receipt that went out refreshes the count: the store calls this after every list it reads.
      () => this.markChanged(roomId, false),
      () => {
        if (this.receipts.get(roomId) === eventId) this.receipts.delete(roomId);
      },
    );
  }

  /** Whether the event is a message that this device can show as it was written. */
  private shows(event: MatrixEvent): boolean {
    const kind = toMessage(event, this.me)?.kind;
    return kind !== undefined && kind !== "undecryptable";
  }

  /** Loads one page of older events; resolves to whether there may be more. */
  async loadMore(roomId: string): Promise<boolean> {
    const client = this.client;
    const room = client?.getRoom(roomId);
    if (!client || !room || !this.canLoadMore(roomId)) return false;
    const more = await client.paginateEventTimeline(room.getLiveTimeline(), {
      backwards: true,
      limit: this.options.pageSize ?? DEFAULT_PAGE_SIZE,
    });
    this.markChanged(roomId);
    return more && this.canLoadMore(roomId);
  }

  /** Whether older events remain: the server creates every direct room fresh, so its creation is the start. */
  canLoadMore(roomId: string): boolean {
    const timeline = this.client?.getRoom(roomId)?.getLiveTimeline();
    if (!timeline?.getPaginationToken(Direction.Backward)) return false;
    return timeline.getEvents()[0]?.getType() !== "m.room.create";
  }

  send(roomId: string, text: string, replyTo?: string): Promise<void> {
    return plainly(this.sender.send(roomId, text, replyTo));
  }

  nudge(roomId: string): Promise<void> {
    return plainly(this.sender.nudge(roomId));
  }

  sendImage(roomId: string, file: Blob, info: ImageInfo, replyTo?: string): Promise<void> {
    return plainly(this.sender.sendImage(roomId, file, info, replyTo));
  }

  sendVoice(roomId: string, recording: Recording): Promise<void> {
    return plainly(this.sender.sendVoice(roomId, recording));
  }

  react(roomId: string, messageId: string, emoji: string): Promise<void> {
    return plainly(this.sender.react(roomId, messageId, emoji));
  }

  edit(roomId: string, messageId: string, text: string): Promise<void> {
    return plainly(this.sender.edit(roomId, messageId, text));
  }

  deleteMessage(roomId: string, messageId: string): Promise<void> {
    return plainly(this.sender.deleteMessage(roomId, messageId));
  }

  resend(roomId: string, messageId: string): Promise<void> {
    return plainly(this.sender.resend(roomId, messageId));
  }

  imageUrl(image: ChatImage): Promise<string> {
    return this.media.imageUrl(image);
  }

  voiceUrl(voice: ChatVoice): Promise<string> {
    return this.media.voiceUrl(voice);
  }

  /** A friendship's new room reaches the client with its next sync; a send made before then waits for it. */
  private async roomToSendTo(roomId: string): Promise<{ client: MatrixClient; room: Room }> {
    const client = this.client;
    if (client && this.prepared) await roomArrival(client, roomId, this.options.roomWaitMs ?? ROOM_WAIT_MS);
    return requireRoom(this.client, this.prepared, roomId);
  }

  private listen(client: MatrixClient): void {
    const watchedRoom = (room: Room | undefined): room is Room => !!room && this.watched.has(room.roomId);

    client.on(ClientEvent.Sync, (state) => {
      if (state === SyncState.Prepared && !this.prepared) {
        this.prepared = true;
        for (const roomId of this.watched) this.markChanged(roomId);
        if (this.options.setUpEncryption !== false) {
          void this.encryption.setUp(client, { cryptoError: this.cryptoError, backupCheck: this.backupCheck });
        }
      }
      this.events.syncState(RUNNING_STATES.has(state));
      for (const roomId of this.watched) this.recomputeTyping(roomId);
    });
    client.on(ClientEvent.Room, (room) => {
      if (watchedRoom(room)) this.markChanged(room.roomId);
    });
    client.on(RoomEvent.Timeline, (event, room, toStartOfTimeline, removed, data) => {
      if (!watchedRoom(room)) return;
      this.markChanged(room.roomId);
      if (!data.liveEvent || toStartOfTimeline || removed) return;
      this.arrived(room.roomId, event);
      if (event.isRelation("m.annotation") && event.getSender() !== this.me) {
        this.heard.push({ roomId: room.roomId, event });
      }
    });
    const changed = (_event: MatrixEvent, room: Room | undefined) => {
      if (watchedRoom(room)) this.markChanged(room.roomId);
    };
    client.on(RoomEvent.LocalEchoUpdated, (event, room, _oldId, oldStatus) => {
      restoreLocalId(event);
      // From one step on the way up to the next nothing that shows changes: no list is built for it.
      if (isOnTheWay(event) && isOnTheWayStatus(oldStatus)) return;
      changed(event, room);
    });
    client.on(RoomEvent.Receipt, (event, room) => {
      if (watchedRoom(room)) this.markChanged(room.roomId, !onlyOwnReceipts(event, this.me));
    });
    client.on(RoomEvent.Redaction, changed);
    client.on(MatrixEventEvent.Decrypted, (event) => {
      const roomId = event.getRoomId();
      if (!roomId || !this.watched.has(roomId)) return;
      this.markChanged(roomId);
      this.arrived(roomId, event);
    });
    client.on(RoomMemberEvent.Typing, (_event, member: RoomMember) => {
      if (member.userId !== this.me) this.recomputeTyping(member.roomId);
    });
    // Every request that meets the dead token says so; the store needs to hear it once.
    client.once(HttpApiEvent.SessionLoggedOut, () => this.events.loggedOut());
  }

  /**
   * Lists are built in a microtask, so one stretch of SDK work gives one list per room; news that changes no
   * bubble (one's own reading) recounts the unread messages alone.
   */
  private markChanged(roomId: string, list = true): void {
    this.dirty.set(roomId, list || this.dirty.get(roomId) === true);
    if (this.flushQueued) return;
    this.flushQueued = true;
    queueMicrotask(() => this.flush());
  }

  private flush(): void {
    this.flushQueued = false;
    const rooms = [...this.dirty];
    this.dirty.clear();
    const heard = this.heard;
    this.heard = [];
    const run = () => {
      for (const [roomId, list] of rooms) {
        if (list) this.report(roomId);
        else this.reportUnread(roomId);
      }
      for (const { roomId, event } of heard) this.tapbackArrived(roomId, event);
    };
    if (this.events.batch) this.events.batch(run);
    else run();
  }

  private report(roomId: string): void {
    const client = this.client;
    const room = client?.getRoom(roomId);
    if (!client || !room || !this.prepared) return;
    this.decryptListed(client, room);
    const outgoing = { waiting: this.sender.waitingIn(roomId), uploads: this.sender.uploadsIn(roomId) };
    let built = this.built.get(roomId);
    if (!built) this.built.set(roomId, (built = new BuiltMessages(this.me)));
    const fresh = buildRoomList(room, this.me, outgoing, (eventId) => this.quoteElsewhere(roomId, eventId), built);
    // The SDK's steps that nobody sees (encrypting, queued, sending) give the same list: it is not told again.
    const before = this.reported.get(roomId);
    const list = keepUnchanged(before, fresh);
    if (list !== before) {
      this.reported.set(roomId, list);
      this.events.messages(roomId, list);
    }
    this.reportUnread(roomId);
    const encrypted = room.hasEncryptionStateEvent();
    if (this.encryptedNow.get(roomId) !== encrypted) {
      this.encryptedNow.set(roomId, encrypted);
      this.events.encrypted?.(roomId, encrypted);
    }
  }

  private reportUnread(roomId: string): void {
    const room = this.client?.getRoom(roomId);
    if (room && this.prepared) this.events.unread(roomId, unreadCount(room, this.me));
  }

  /**
   * Starts decrypting every loaded event that is still encrypted, before it is listed. The SDK adds a sync's
   * events to the timeline before it starts decrypting them, and older ones only on demand; without this each
   * new message would show as undecryptable for a moment, and history until the SDK got to it.
   */
  private decryptListed(client: MatrixClient, room: Room): void {
    if (!client.getCrypto()) return;
    for (const event of room.getLiveTimeline().getEvents()) {
      if (event.shouldAttemptDecryption()) void client.decryptEventIfNeeded(event);
    }
  }

  /** A quote of a message that is not loaded: as fetched, else the event id alone while the one fetch runs. */
  private quoteElsewhere(roomId: string, eventId: string): ChatQuote {
    const known = this.quoted.get(eventId);
    if (known) return known;
    if (!this.quotes.has(eventId)) this.quotes.set(eventId, this.fetchQuote(roomId, eventId));
    return { eventId };
  }

  private async fetchQuote(roomId: string, eventId: string): Promise<void> {
    const client = this.client;
    if (!client) return;
    let quote: ChatQuote;
    try {
      const event = new MatrixEvent(await client.fetchRoomEvent(roomId, eventId));
      await client.decryptEventIfNeeded(event);
      // Like a failed fetch, a message that can't be decrypted here keeps the event id alone.
      if (event.isDecryptionFailure()) return;
      const message = toMessage(event, this.me);
      quote = message
        ? { eventId, own: message.own, text: quoteText(message) }
        : { eventId, own: event.getSender() === this.me, text: "Message" };
    } catch {
      // The quote keeps the event id alone for the rest of the run.
      return;
    }
    if (this.client !== client) return;
    this.quoted.set(eventId, quote);
    this.markChanged(roomId);
  }

  /** Whether a live event may alert: after the first sync, from someone else, not from before the start. */
  private alertable(event: MatrixEvent): boolean {
    return this.prepared && event.getSender() !== this.me && event.getTs() >= this.startedAt - ALERT_GRACE_MS;
  }

  /** A message from someone else that arrived live, or that just decrypted: alert once. */
  private arrived(roomId: string, event: MatrixEvent): void {
    if (!this.alertable(event)) return;
    const message = toMessage(event, this.me);
    if (!message || message.kind === "undecryptable" || message.kind === "deleted") return;
    const id = event.getId() ?? message.id;
    if (this.announced.has(id)) return;
    this.announced.add(id);
    this.events.incoming(roomId, message);
  }

  /** A friend's tapback on one of one's own messages, judged after its whole batch. */
  private tapbackArrived(roomId: string, event: MatrixEvent): void {
    const report = this.events.reaction;
    const room = this.client?.getRoom(roomId);
    if (!report || !room || !this.alertable(event)) return;
    const reaction = toReaction(event);
    const id = event.getId();
    if (!reaction || !id || this.announced.has(id)) return;
    const events = room.getLiveTimeline().getEvents();
    const target = events.find((candidate) => candidate.getId() === reaction.target);
    if (!target || target.getSender() !== this.me) return;
    const message = toMessage(target, this.me, latestEdits(events).get(reaction.target));
    if (!message || message.kind === "nudge" || message.kind === "deleted") return;
    this.announced.add(id);
    report(roomId, { key: reaction.key, message: { kind: message.kind, text: message.text } });
  }

  private recomputeTyping(roomId: string): void {
    const room = this.client?.getRoom(roomId);
    if (!room || !this.watched.has(roomId)) return;
    const typing = room.getMembers().some((member) => member.userId !== this.me && member.typing);
    if ((this.typingNow.get(roomId) ?? false) === typing) return;
    this.typingNow.set(roomId, typing);
    this.events.typing(roomId, typing);
  }
}
