// A chat service stand-in for the store: records the rooms watched and every call, and can be told to fail.

import type { MatrixCredentials } from "@ambrel/protocol";
import type { ChatEvents, ChatImage, ChatVoice } from "../chat";
import { SendRefused, STILL_CONNECTING } from "../chat/ready";
import type { Recording } from "../recorder";
import type { ChatLike } from "../store";

export class FakeChat implements ChatLike {
  readonly watched: string[] = [];
  readonly pokes: string[][] = [];
  readonly sent: Array<{ roomId: string; text: string; replyTo?: string }> = [];
  readonly readRooms: string[] = [];
  readonly loadMoreCalls: string[] = [];
  /** Every other operation with its arguments, in order. */
  readonly calls: Array<[string, ...unknown[]]> = [];
  started: MatrixCredentials | null = null;
  stopped = false;
  wiped = false;
  /** Makes `start` fail with this error. */
  startFailure: Error | null = null;
  /** Makes `send` fail with this error. */
  sendFailure: Error | null = null;
  /** Makes texts and pictures refused before anything of them shows, as while the chat still connects. */
  refusing = false;
  /** Makes an operation by name fail with its error. */
  readonly failing = new Map<string, Error>();
  /** What `loadMore` answers. */
  more = true;
  /** The recovery key this browser holds. */
  held: string | null = null;
  /** What `enterRecoveryKey` resolves to. */
  restored = { total: 3, imported: 2 };

  constructor(readonly events: ChatEvents) {}

  private record(name: string, ...args: unknown[]): void {
    this.calls.push([name, ...args]);
    const failure = this.failing.get(name);
    if (failure) throw failure;
  }

  /** The arguments of each call of one operation. */
  callsOf(name: string): unknown[][] {
    return this.calls.filter(([op]) => op === name).map(([, ...args]) => args);
  }

  async start(credentials: MatrixCredentials): Promise<void> {
    this.started = credentials;
    if (this.startFailure) throw this.startFailure;
  }

  stop(): void {
    this.stopped = true;
  }

  async wipe(): Promise<void> {
    this.wiped = true;
  }

  watch(roomIds: ReadonlyArray<string | null | undefined>): void {
    for (const id of roomIds) if (id && !this.watched.includes(id)) this.watched.push(id);
  }

  poke(roomIds: readonly string[]): void {
    this.pokes.push([...roomIds]);
  }

  async send(roomId: string, text: string, replyTo?: string): Promise<void> {
    if (this.refusing) throw new SendRefused(STILL_CONNECTING);
    if (this.sendFailure) throw this.sendFailure;
    this.sent.push({ roomId, text, ...(replyTo === undefined ? {} : { replyTo }) });
  }

  async sendImage(roomId: string, picture: Blob, info: { name: string }, replyTo?: string): Promise<void> {
    this.record("sendImage", roomId, picture, info, replyTo);
    if (this.refusing) throw new SendRefused(STILL_CONNECTING);
  }

  async sendVoice(roomId: string, recording: Recording): Promise<void> {
    this.record("sendVoice", roomId, recording);
  }

  async nudge(roomId: string): Promise<void> {
    this.record("nudge", roomId);
  }

  async react(roomId: string, messageId: string, key: string): Promise<void> {
    this.record("react", roomId, messageId, key);
  }

  async edit(roomId: string, messageId: string, text: string): Promise<void> {
    this.record("edit", roomId, messageId, text);
  }

  async deleteMessage(roomId: string, messageId: string): Promise<void> {
    this.record("deleteMessage", roomId, messageId);
  }

  async resend(roomId: string, messageId: string): Promise<void> {
    this.record("resend", roomId, messageId);
  }

  async imageUrl(image: ChatImage): Promise<string> {
    this.record("imageUrl", image);
    return "blob:image";
  }

  async voiceUrl(voice: ChatVoice): Promise<string> {
    this.record("voiceUrl", voice);
    return "blob:voice";
  }

  async enterRecoveryKey(key: string): Promise<{ total: number; imported: number }> {
    this.record("enterRecoveryKey", key);
    return this.restored;
  }

  heldRecoveryKey(): string | null {
    return this.held;
  }

  setTyping(roomId: string, typing: boolean): void {
    this.record("setTyping", roomId, typing);
  }

  markRead(roomId: string): void {
    this.readRooms.push(roomId);
  }

  async loadMore(roomId: string): Promise<boolean> {
    this.loadMoreCalls.push(roomId);
    return this.more;
  }

  canLoadMore(): boolean {
    return this.more;
  }
}
