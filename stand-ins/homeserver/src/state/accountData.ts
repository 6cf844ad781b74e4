// Per-user account data, global and per room; each change gets a stream position and wakes syncs.
import type { Json } from "../http/validate";
import type { User } from "./accounts";
import type { Stream } from "./stream";
import type { Persistence } from "../store/persistence";

export class AccountData {
  constructor(
    private readonly stream: Stream,
    private readonly persistence: Persistence,
  ) {}

  setGlobal(user: User, type: string, content: Json): void {
    user.accountData.set(type, { content, pos: this.stream.next() });
    this.persistence.user(user);
    this.stream.notify();
  }

  setRoom(user: User, roomId: string, type: string, content: Json): void {
    let room = user.roomAccountData.get(roomId);
    if (!room) user.roomAccountData.set(roomId, (room = new Map()));
    room.set(type, { content, pos: this.stream.next() });
    this.persistence.user(user);
    this.stream.notify();
  }
}
