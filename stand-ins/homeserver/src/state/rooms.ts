// All rooms, and which rooms each user has a membership in.
import { newRoomId } from "./ids";
import { Room, type NewEvent, type StoredEvent } from "./room";
import type { Stream } from "./stream";

export const ROOM_VERSION = "10";

export class Rooms {
  private readonly byId = new Map<string, Room>();
  private readonly byUser = new Map<string, Set<Room>>();

  constructor(
    private readonly serverName: string,
    private readonly stream: Stream,
  ) {}

  create(): Room {
    let roomId = newRoomId(this.serverName);
    while (this.byId.has(roomId)) roomId = newRoomId(this.serverName);
    const room = new Room(roomId, ROOM_VERSION, this.stream);
    this.byId.set(roomId, room);
    return room;
  }

  get(roomId: string): Room | undefined {
    return this.byId.get(roomId);
  }

  /** Appends an event and keeps the membership index up to date. */
  append(room: Room, fields: NewEvent, txn?: StoredEvent["txn"]): StoredEvent {
    const stored = room.append(fields, txn);
    if (fields.type === "m.room.member" && fields.state_key !== undefined) {
      let rooms = this.byUser.get(fields.state_key);
      if (!rooms) this.byUser.set(fields.state_key, (rooms = new Set()));
      rooms.add(room);
    }
    return stored;
  }

  /** Every room in which the user has ever had a membership. */
  ofUser(userId: string): Room[] {
    return [...(this.byUser.get(userId) ?? [])];
  }

  /** Whether two users are both joined to some room. */
  shareARoom(a: string, b: string): boolean {
    return this.ofUser(a).some((room) => room.membership(a) === "join" && room.membership(b) === "join");
  }

  close(): void {
    for (const room of this.byId.values()) {
      for (const timer of room.typing.values()) clearTimeout(timer);
      room.typing.clear();
    }
  }
}
