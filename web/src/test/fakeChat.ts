// A chat service stand-in for the store: records the rooms watched and every call, and can be told to fail.

import type { MatrixCredentials } from "@ambrel/protocol";
import type { ChatEvents } from "../chat";
import type { ChatLike } from "../store";

export class FakeChat implements ChatLike {
  readonly watched: string[] = [];
  readonly pokes: string[][] = [];
  readonly sent: Array<{ roomId: string; text: string; replyTo?: string }> = [];
  readonly readRooms: string[] = [];
  readonly loadMoreCalls: string[] = [];
  started: MatrixCredentials | null = null;
  stopped = false;
  wiped = false;
  /** Makes `start` fail with this error. */
  startFailure: Error | null = null;
  /** Makes `send` fail with this error. */
  sendFailure: Error | null = null;
  /** What `loadMore` answers. */
  more = true;

  constructor(readonly events: ChatEvents) {}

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
    if (this.sendFailure) throw this.sendFailure;
    this.sent.push({ roomId, text, ...(replyTo === undefined ? {} : { replyTo }) });
  }

  async nudge(): Promise<void> {}

  async resend(): Promise<void> {}

  setTyping(): void {}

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
