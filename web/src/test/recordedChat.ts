// ChatEvents that keep everything the chat service reported, for tests to read and wait on.
import type { ChatEvents } from "../chat/service";
import type { ChatMessage } from "../chat/messages";
import type { IncomingReaction } from "../reactions";

export class RecordedChat implements ChatEvents {
  /** Every list reported per room, oldest first. */
  readonly lists = new Map<string, ChatMessage[][]>();
  readonly incomings: { roomId: string; message: ChatMessage }[] = [];
  readonly reactions: { roomId: string; reaction: IncomingReaction }[] = [];
  readonly unreads = new Map<string, number[]>();
  readonly typings: { roomId: string; typing: boolean }[] = [];
  readonly syncStates: boolean[] = [];
  readonly cryptos: { ok: boolean; reason?: string }[] = [];
  readonly encrypteds: { roomId: string; on: boolean }[] = [];
  loggedOuts = 0;

  /** The room's newest list; empty before the first. */
  list(roomId: string): ChatMessage[] {
    return this.lists.get(roomId)?.at(-1) ?? [];
  }

  /** The room's newest unread count, or undefined before the first. */
  unreadNow(roomId: string): number | undefined {
    return this.unreads.get(roomId)?.at(-1);
  }

  /** Every bubble that matched, in every list the room was given, oldest list first. */
  everSeen(roomId: string, match: (message: ChatMessage) => boolean): ChatMessage[] {
    return (this.lists.get(roomId) ?? []).flatMap((list) => list.filter(match));
  }

  /** The newest bubble of the room whose text is this. */
  find(roomId: string, text: string): ChatMessage | undefined {
    return this.list(roomId).findLast((message) => message.text === text);
  }

  messages = (roomId: string, list: ChatMessage[]): void => {
    const lists = this.lists.get(roomId) ?? [];
    lists.push(list);
    this.lists.set(roomId, lists);
  };

  incoming = (roomId: string, message: ChatMessage): void => {
    this.incomings.push({ roomId, message });
  };

  reaction = (roomId: string, reaction: IncomingReaction): void => {
    this.reactions.push({ roomId, reaction });
  };

  unread = (roomId: string, count: number): void => {
    const counts = this.unreads.get(roomId) ?? [];
    counts.push(count);
    this.unreads.set(roomId, counts);
  };

  typing = (roomId: string, typing: boolean): void => {
    this.typings.push({ roomId, typing });
  };

  syncState = (running: boolean): void => {
    this.syncStates.push(running);
  };

  crypto = (ok: boolean, reason?: string): void => {
    this.cryptos.push(reason === undefined ? { ok } : { ok, reason });
  };

  loggedOut = (): void => {
    this.loggedOuts += 1;
  };

  encrypted = (roomId: string, on: boolean): void => {
    this.encrypteds.push({ roomId, on });
  };
}
