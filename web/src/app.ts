// The application's wiring: the chat service the store is given, which loads the Matrix library on first use.

import type { MatrixCredentials } from "@ambrel/protocol";
import type { ChatEvents, ChatImage, ChatOptions, ChatVoice } from "./chat";
import { cryptoPrefix, deleteCryptoStores } from "./cryptoStore";
import type { Recording } from "./recorder";
import { chatOperation } from "./store/messaging";
import type { ChatLike } from "./store/types";

/** What the page tells the chat service: verbose logging, and where this browser holds the recovery key. */
export type LazyChatOptions = Pick<ChatOptions, "debug" | "recoveryKeys">;

/** Builds the real chat service; the module that holds it is loaded only when this is called. */
export type ChatFactory = (events: ChatEvents, options: LazyChatOptions) => ChatLike;

/** Loads the chat module, which is most of the client's code, as a script of its own. */
async function loadChatService(): Promise<ChatFactory> {
  const { ChatService } = await import("./chat");
  return (events, options) => new ChatService(events, options);
}

export interface LazyChatParts {
  load?: () => Promise<ChatFactory>;
  /** Deletes a device's crypto databases while the chat module never loaded. */
  deleteStores?: (prefix: string) => Promise<void>;
}

/**
 * The store's chat service until the real one has loaded: it remembers the rooms to watch, quietly drops
 * what only watches or marks, and fails what needs the service with the connecting sentence. Once stopped
 * or wiped it never starts a service.
 */
export class LazyChat implements ChatLike {
  private service: ChatLike | null = null;
  private readonly rooms = new Set<string>();
  private stopped = false;
  private credentials: MatrixCredentials | null = null;
  private readonly load: () => Promise<ChatFactory>;
  private readonly deleteStores: (prefix: string) => Promise<void>;

  constructor(
    private readonly events: ChatEvents,
    private readonly options: LazyChatOptions,
    parts: LazyChatParts = {},
  ) {
    this.load = parts.load ?? loadChatService;
    this.deleteStores = parts.deleteStores ?? deleteCryptoStores;
  }

  async start(credentials: MatrixCredentials): Promise<void> {
    this.credentials = credentials;
    const make = await this.load();
    // The session ended while the module was on its way.
    if (this.stopped) return;
    const service = make(this.events, this.options);
    this.service = service;
    service.watch([...this.rooms]);
    this.rooms.clear();
    await service.start(credentials);
  }

  stop(): void {
    this.stopped = true;
    this.service?.stop();
  }

  async wipe(): Promise<void> {
    this.stopped = true;
    const service = this.service;
    if (service) {
      if (service.wipe) await service.wipe();
      else service.stop();
      return;
    }
    const credentials = this.credentials;
    if (credentials === null) return;
    this.options.recoveryKeys?.clear(credentials.userId);
    await this.deleteStores(cryptoPrefix(credentials.userId, credentials.deviceId));
  }

  watch(roomIds: ReadonlyArray<string | null | undefined>): void {
    if (this.service) {
      this.service.watch(roomIds);
      return;
    }
    for (const id of roomIds) if (id) this.rooms.add(id);
  }

  poke(roomIds: readonly string[]): void {
    this.service?.poke(roomIds);
  }

  setTyping(roomId: string, typing: boolean): void {
    this.service?.setTyping(roomId, typing);
  }

  markRead(roomId: string): void {
    this.service?.markRead(roomId);
  }

  /** Without a service there may be more. */
  async loadMore(roomId: string): Promise<boolean> {
    return this.service ? this.service.loadMore(roomId) : true;
  }

  canLoadMore(roomId: string): boolean {
    return this.service ? this.service.canLoadMore(roomId) : true;
  }

  heldRecoveryKey(): string | null {
    if (this.service) return this.service.heldRecoveryKey?.() ?? null;
    const userId = this.credentials?.userId;
    return userId === undefined ? null : (this.options.recoveryKeys?.load(userId) ?? null);
  }

  private ready<K extends keyof ChatLike>(name: K): NonNullable<ChatLike[K]> {
    return chatOperation(this.service, name);
  }

  async send(roomId: string, text: string, replyTo?: string): Promise<void> {
    return this.ready("send")(roomId, text, replyTo);
  }

  async sendImage(
    roomId: string,
    picture: Blob,
    info: { name: string; w?: number; h?: number },
    replyTo?: string,
  ): Promise<void> {
    return this.ready("sendImage")(roomId, picture, info, replyTo);
  }

  async imageUrl(image: ChatImage): Promise<string> {
    return this.ready("imageUrl")(image);
  }

  async sendVoice(roomId: string, recording: Recording): Promise<void> {
    return this.ready("sendVoice")(roomId, recording);
  }

  async voiceUrl(voice: ChatVoice): Promise<string> {
    return this.ready("voiceUrl")(voice);
  }

  async nudge(roomId: string): Promise<void> {
    return this.ready("nudge")(roomId);
  }

  async react(roomId: string, messageId: string, key: string): Promise<void> {
    return this.ready("react")(roomId, messageId, key);
  }

  async edit(roomId: string, messageId: string, text: string): Promise<void> {
    return this.ready("edit")(roomId, messageId, text);
  }

  async deleteMessage(roomId: string, messageId: string): Promise<void> {
    return this.ready("deleteMessage")(roomId, messageId);
  }

  async resend(roomId: string, messageId: string): Promise<void> {
    return this.ready("resend")(roomId, messageId);
  }

  async enterRecoveryKey(key: string): Promise<{ total: number; imported: number }> {
    return this.ready("enterRecoveryKey")(key);
  }
}
