// What users do to rooms (create, invite, join, leave, send, redact, typing, receipts), with the
// membership and power-level checks a homeserver makes before it stores anything.
import { MatrixError, badJson, forbidden, invalidParam, notFound } from "../http/errors";
import { isObject, type Json } from "../http/validate";
import type { AccountData } from "./accountData";
import type { Accounts, Session } from "./accounts";
import { receiptKey, type NewEvent, type Room, type StoredEvent } from "./room";
import type { Rooms } from "./rooms";
import type { Stream } from "./stream";

/** Events larger than this, as JSON, are refused. */
export const MAX_EVENT_BYTES = 65_536;
/** Typing notices last at most this long. */
export const MAX_TYPING_MS = 120_000;

export interface CreateRoomRequest {
  preset: "private_chat" | "trusted_private_chat" | "public_chat";
  name?: string;
  topic?: string;
  invite: string[];
  isDirect: boolean;
  initialState: { type: string; stateKey: string; content: Json }[];
  creationContent: Json;
  powerLevelOverride: Json;
}

export class RoomOps {
  constructor(
    private readonly rooms: Rooms,
    private readonly accounts: Accounts,
    private readonly accountData: AccountData,
    private readonly stream: Stream,
  ) {}

  /** A room by id; unknown rooms are M_NOT_FOUND. */
  room(roomId: string): Room {
    const room = this.rooms.get(roomId);
    if (!room) throw notFound("Unknown room");
    return room;
  }

  /** A room the user is joined to; otherwise M_FORBIDDEN. */
  joinedRoom(userId: string, roomId: string): Room {
    const room = this.room(roomId);
    if (room.membership(userId) !== "join") throw forbidden(`User ${userId} is not in room ${roomId}`);
    return room;
  }

  createRoom(creator: string, request: CreateRoomRequest): Room {
    for (const invitee of request.invite) this.requireUser(invitee);
    const room = this.rooms.create();
    const state = (type: string, content: Json, stateKey = ""): StoredEvent =>
      this.rooms.append(room, { type, state_key: stateKey, sender: creator, content });

    state("m.room.create", { ...request.creationContent, creator, room_version: room.version });
    state("m.room.member", this.memberContent(creator, "join"), creator);
    const users: Json = { [creator]: 100 };
    if (request.preset === "trusted_private_chat") for (const invitee of request.invite) users[invitee] = 100;
    const isPrivate = request.preset !== "public_chat";
    state("m.room.power_levels", {
      users,
      users_default: 0,
      events: {
        "m.room.name": 50,
        "m.room.power_levels": 100,
        "m.room.history_visibility": 100,
        "m.room.canonical_alias": 50,
        "m.room.avatar": 50,
        "m.room.tombstone": 100,
        "m.room.server_acl": 100,
        "m.room.encryption": 100,
      },
      events_default: 0,
      state_default: 50,
      ban: 50,
      kick: 50,
      redact: 50,
      invite: isPrivate ? 0 : 50,
      notifications: { room: 50 },
      ...request.powerLevelOverride,
    });
    state("m.room.join_rules", { join_rule: isPrivate ? "invite" : "public" });
    state("m.room.history_visibility", { history_visibility: "shared" });
    state("m.room.guest_access", { guest_access: isPrivate ? "can_join" : "forbidden" });
    for (const initial of request.initialState) state(initial.type, initial.content, initial.stateKey);
    if (request.name !== undefined) state("m.room.name", { name: request.name });
    if (request.topic !== undefined) state("m.room.topic", { topic: request.topic });
    for (const invitee of request.invite) {
      const content = this.memberContent(invitee, "invite");
      if (request.isDirect) content.is_direct = true;
      state("m.room.member", content, invitee);
    }
    this.stream.notify();
    return room;
  }

  invite(inviter: string, roomId: string, invitee: string, reason?: string): void {
    const room = this.joinedRoom(inviter, roomId);
    this.requireUser(invitee);
    if (room.powerLevel(inviter) < room.levelFor("invite", 0)) throw forbidden("You may not invite people here");
    const membership = room.membership(invitee);
    if (membership === "invite") return;
    if (membership === "join") throw forbidden(`${invitee} is already in the room`);
    if (membership === "ban") throw forbidden(`${invitee} is banned from the room`);
    const content = this.memberContent(invitee, "invite");
    if (reason !== undefined) content.reason = reason;
    this.appendAndNotify(room, { type: "m.room.member", state_key: invitee, sender: inviter, content });
  }

  join(userId: string, roomIdOrAlias: string): Room {
    if (roomIdOrAlias.startsWith("#")) throw notFound("Room alias not found");
    if (!roomIdOrAlias.startsWith("!")) throw invalidParam(`${roomIdOrAlias} is not a room id or alias`);
    const room = this.room(roomIdOrAlias);
    const membership = room.membership(userId);
    if (membership === "join") return room;
    if (membership === "ban") throw forbidden("You are banned from this room");
    const joinRule = room.state("m.room.join_rules")?.event.content.join_rule;
    if (membership !== "invite" && joinRule !== "public") throw forbidden("You are not invited to this room");
    this.appendAndNotify(room, {
      type: "m.room.member",
      state_key: userId,
      sender: userId,
      content: this.memberContent(userId, "join"),
    });
    return room;
  }

  leave(userId: string, roomId: string, reason?: string): void {
    const room = this.room(roomId);
    const membership = room.membership(userId);
    if (membership !== "join" && membership !== "invite") throw forbidden("You are not in this room");
    const content: Json = { membership: "leave" };
    if (reason !== undefined) content.reason = reason;
    this.stopTyping(room, userId);
    this.appendAndNotify(room, { type: "m.room.member", state_key: userId, sender: userId, content });
  }

  send(session: Session, roomId: string, type: string, content: Json, txnId: string): string {
    if (type === "m.room.redaction") throw invalidParam("Redactions are sent through the redact endpoint");
    return this.transaction(session, `send\u0000${roomId}\u0000${type}\u0000${txnId}`, () => {
      const room = this.joinedRoom(session.userId, roomId);
      if (room.powerLevel(session.userId) < room.levelForEvent(type, false)) {
        throw forbidden(`You may not send ${type} events here`);
      }
      return this.appendChecked(room, { type, sender: session.userId, content }, session, txnId).event.event_id;
    });
  }

  setState(session: Session, roomId: string, type: string, stateKey: string, content: Json): string {
    const room = this.joinedRoom(session.userId, roomId);
    const sender = session.userId;
    if (type === "m.room.create") throw forbidden("The room's creation can't be changed");
    if (type === "m.room.member") {
      if (stateKey !== sender || content.membership !== "join") {
        throw forbidden("Memberships change through the invite, join and leave endpoints");
      }
    } else if (stateKey.startsWith("@") && stateKey !== sender) {
      throw forbidden("State keys that are user ids belong to that user");
    }
    if (room.powerLevel(sender) < room.levelForEvent(type, true)) throw forbidden(`You may not set ${type} here`);
    return this.appendChecked(room, { type, state_key: stateKey, sender, content }).event.event_id;
  }

  redact(session: Session, roomId: string, eventId: string, txnId: string, reason?: string): string {
    return this.transaction(session, `redact\u0000${roomId}\u0000${eventId}\u0000${txnId}`, () => {
      const room = this.joinedRoom(session.userId, roomId);
      const target = room.event(eventId);
      if (!target) throw notFound("Event not found");
      const own = target.event.sender === session.userId;
      if (!own && room.powerLevel(session.userId) < room.levelFor("redact", 50)) {
        throw forbidden("You may only redact your own events");
      }
      const content: Json = reason === undefined ? {} : { reason };
      const redaction = this.rooms.append(
        room,
        { type: "m.room.redaction", sender: session.userId, redacts: eventId, content },
        { userId: session.userId, deviceId: session.deviceId, txnId },
      );
      this.rooms.redact(room, target, redaction);
      this.stream.notify();
      return redaction.event.event_id;
    });
  }

  typing(userId: string, roomId: string, typing: boolean, timeoutMs: number): void {
    const room = this.joinedRoom(userId, roomId);
    if (!typing) {
      this.stopTyping(room, userId);
      return;
    }
    const wasTyping = room.typing.has(userId);
    clearTimeout(room.typing.get(userId));
    const timer = setTimeout(() => this.stopTyping(room, userId), Math.min(timeoutMs, MAX_TYPING_MS));
    timer.unref();
    room.typing.set(userId, timer);
    if (!wasTyping) this.typingChanged(room);
  }

  receipt(userId: string, roomId: string, type: string, eventId: string, threadId?: string): void {
    const room = this.joinedRoom(userId, roomId);
    if (!["m.read", "m.read.private", "m.fully_read"].includes(type)) {
      throw invalidParam(`Unknown receipt type ${type}`);
    }
    const target = room.event(eventId);
    if (!target) throw notFound("Event not found");
    if (type === "m.fully_read") {
      this.accountData.setRoom(this.accounts.users.get(userId)!, roomId, "m.fully_read", { event_id: eventId });
      return;
    }
    const previous = room.receipts.get(receiptKey({ userId, type, threadId }));
    // A receipt never moves back: one on an older event than the last is ignored.
    if (previous && (room.event(previous.eventId)?.index ?? -1) >= target.index) return;
    this.rooms.setReceipt(room, { userId, type, eventId, threadId, ts: Date.now(), pos: this.stream.next() });
    this.stream.notify();
  }

  private stopTyping(room: Room, userId: string): void {
    const timer = room.typing.get(userId);
    if (timer === undefined) return;
    clearTimeout(timer);
    room.typing.delete(userId);
    this.typingChanged(room);
  }

  private typingChanged(room: Room): void {
    room.typingPos = this.stream.next();
    this.stream.notify();
  }

  /** Runs a request once per device and transaction id; a repeat gets the first answer. */
  private transaction(session: Session, key: string, run: () => string): string {
    const device = this.accounts.device(session);
    const done = device.transactions.get(key);
    if (typeof done === "string") return done;
    const result = run();
    device.transactions.set(key, result);
    return result;
  }

  private appendChecked(room: Room, fields: NewEvent, session?: Session, txnId?: string): StoredEvent {
    const size = Buffer.byteLength(JSON.stringify({ ...fields, room_id: room.roomId }));
    if (size > MAX_EVENT_BYTES) throw new MatrixError(413, "M_TOO_LARGE", "Event is too large");
    const txn = session && txnId !== undefined ? { userId: session.userId, deviceId: session.deviceId, txnId } : undefined;
    const stored = this.rooms.append(room, fields, txn);
    this.stream.notify();
    return stored;
  }

  private appendAndNotify(room: Room, fields: NewEvent): void {
    this.rooms.append(room, fields);
    this.stream.notify();
  }

  private requireUser(userId: string): void {
    if (!this.accounts.users.has(userId)) throw notFound(`Unknown user ${userId}`);
  }

  private memberContent(userId: string, membership: string): Json {
    const user = this.accounts.users.get(userId);
    return user ? { membership, displayname: user.localpart } : { membership };
  }
}

/** Reads createRoom's body into a request, refusing what this server does not offer. */
export function parseCreateRoom(body: Json): CreateRoomRequest {
  const presetValue = body.preset ?? (body.visibility === "public" ? "public_chat" : "private_chat");
  if (presetValue !== "private_chat" && presetValue !== "trusted_private_chat" && presetValue !== "public_chat") {
    throw badJson(`Unknown preset ${String(presetValue)}`);
  }
  if (body.room_alias_name !== undefined) throw invalidParam("Room aliases are not supported");
  if (body.room_version !== undefined && body.room_version !== "10") {
    throw new MatrixError(400, "M_UNSUPPORTED_ROOM_VERSION", "Only room version 10 is available");
  }
  const invite = body.invite ?? [];
  if (!Array.isArray(invite) || !invite.every((v) => typeof v === "string")) throw badJson("'invite' must be a list");
  const initial = body.initial_state ?? [];
  if (!Array.isArray(initial)) throw badJson("'initial_state' must be a list");
  const initialState = initial.map((entry) => {
    if (!isObject(entry) || typeof entry.type !== "string" || !isObject(entry.content)) {
      throw badJson("Each initial state event needs a type and a content object");
    }
    const stateKey = entry.state_key ?? "";
    if (typeof stateKey !== "string") throw badJson("'state_key' must be a string");
    if (entry.type === "m.room.create" || entry.type === "m.room.member") {
      throw badJson(`${entry.type} can't be given as initial state`);
    }
    return { type: entry.type, stateKey, content: entry.content };
  });
  for (const key of ["name", "topic"] as const) {
    if (body[key] !== undefined && typeof body[key] !== "string") throw badJson(`'${key}' must be a string`);
  }
  for (const key of ["creation_content", "power_level_content_override"] as const) {
    if (body[key] !== undefined && !isObject(body[key])) throw badJson(`'${key}' must be an object`);
  }
  return {
    preset: presetValue,
    name: body.name as string | undefined,
    topic: body.topic as string | undefined,
    invite: invite as string[],
    isDirect: body.is_direct === true,
    initialState,
    creationContent: (body.creation_content as Json | undefined) ?? {},
    powerLevelOverride: (body.power_level_content_override as Json | undefined) ?? {},
  };
}
