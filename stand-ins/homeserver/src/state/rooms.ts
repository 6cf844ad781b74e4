// All rooms, and which rooms each user has a membership in.
import { newRoomId } from "./ids";
import { Room, receiptKey, type NewEvent, type Receipt, type StoredEvent } from "./room";
import type { Stream } from "./stream";
import type { EventDoc, Persistence } from "../store/persistence";

export const ROOM_VERSION = "10";

export class Rooms {
  private readonly byId = new Map<string, Room>();
  private readonly byUser = new Map<string, Set<Room>>();

  constructor(
    private readonly serverName: string,
    private readonly stream: Stream,
    private readonly persistence: Persistence,
  ) {}

  create(): Room {
    let roomId = newRoomId(this.serverName);
    while (this.byId.has(roomId)) roomId = newRoomId(this.serverName);
    const room = new Room(roomId, ROOM_VERSION, this.stream);
    this.byId.set(roomId, room);
    this.persistence.room(room);
    return room;
  }

  /** Takes back a stored room with its events (in timeline order) and receipts. */
  restore(roomId: string, version: string, events: EventDoc[], receipts: Receipt[]): void {
    const room = new Room(roomId, version, this.stream);
    this.byId.set(roomId, room);
    for (const doc of events) {
      const stored = room.insert({ index: doc.index, pos: doc.pos, event: doc.event, ...(doc.txn ? { txn: doc.txn } : {}) });
      this.indexMember(room, stored);
    }
    for (const doc of events) {
      if (doc.redactedBy) room.event(doc.event.event_id)!.redactedBy = room.event(doc.redactedBy);
    }
    for (const receipt of receipts) room.receipts.set(receiptKey(receipt), receipt);
  }

  get(roomId: string): Room | undefined {
    return this.byId.get(roomId);
  }

  /** Appends an event and keeps the membership index up to date. */
  append(room: Room, fields: NewEvent, txn?: StoredEvent["txn"]): StoredEvent {
    const stored = room.append(fields, txn);
    this.indexMember(room, stored);
    this.persistence.event(room, stored);
    return stored;
  }

  /** Strips an event's content for a redaction. */
  redact(room: Room, target: StoredEvent, redaction: StoredEvent): void {
    room.redact(target, redaction);
    this.persistence.event(room, target);
  }

  /** Sets a receipt, replacing the user's last of the type and thread. */
  setReceipt(room: Room, receipt: Receipt): void {
    room.receipts.set(receiptKey(receipt), receipt);
    this.persistence.room(room);
  }

  private indexMember(room: Room, stored: StoredEvent): void {
    const { type, state_key: stateKey } = stored.event;
    if (type !== "m.room.member" || stateKey === undefined) return;
    let rooms = this.byUser.get(stateKey);
    if (!rooms) this.byUser.set(stateKey, (rooms = new Set()));
    rooms.add(room);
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
