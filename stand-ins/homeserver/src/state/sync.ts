// Builds one /sync response for a device: rooms, account data, to-device messages, device lists, key counts.
import type { Json } from "../http/validate";
import type { Accounts, Device, Session, User } from "./accounts";
import { clientEvent, strippedEvent, type Viewer } from "./clientEvent";
import type { DeviceLists } from "./deviceLists";
import type { SyncFilter } from "./filters";
import { oneTimeKeyCounts, unusedFallbackKeyTypes } from "./keys";
import type { Room, StoredEvent } from "./room";
import type { Rooms } from "./rooms";
import type { Stream } from "./stream";
import { TO_DEVICE_BATCH } from "./toDevice";
import { formatRoomToken, formatSyncToken, type SyncToken } from "./tokens";

const INVITE_STATE_TYPES = new Set([
  "m.room.create",
  "m.room.join_rules",
  "m.room.name",
  "m.room.avatar",
  "m.room.topic",
  "m.room.canonical_alias",
  "m.room.encryption",
]);

export interface SyncServices {
  accounts: Accounts;
  rooms: Rooms;
  deviceLists: DeviceLists;
  stream: Stream;
}

export interface SyncResult {
  response: Json;
  /** Whether the response carries anything beyond key counts, i.e. whether a long-poll may return it. */
  hasNews: boolean;
}

/** Who the response is for and how it is shaped, shared by its room sections. */
interface Context {
  user: User;
  viewer: Viewer;
  filter: SyncFilter;
  now: number;
}

export function buildSync(
  services: SyncServices,
  session: Session,
  since: SyncToken | undefined,
  filter: SyncFilter,
  fullState: boolean,
): SyncResult {
  const { accounts, rooms, stream } = services;
  const user = accounts.user(session);
  const device = accounts.device(session);
  const context: Context = { user, viewer: session, filter, now: Date.now() };
  const sincePos = since?.pos ?? 0;
  const upTo = stream.pos;

  const join: Json = {};
  const invite: Json = {};
  const leave: Json = {};
  for (const room of rooms.ofUser(session.userId)) {
    const membership = room.membership(session.userId);
    const memberEvent = room.memberEvent(session.userId)!;
    const before = since ? room.membershipAfter(session.userId, room.indexAtPos(sincePos) - 1) : "leave";
    if (membership === "join") {
      const entry = joinedRoom(room, context, sincePos, !since || fullState || before !== "join");
      if (entry) join[room.roomId] = entry;
    } else if (membership === "invite") {
      if (!since || memberEvent.pos > sincePos) invite[room.roomId] = invitedRoom(room, memberEvent);
    } else if (since && memberEvent.pos > sincePos && (before === "join" || before === "invite")) {
      leave[room.roomId] = roomSection(room, context, sincePos, false);
    }
  }

  const accountData = [...user.accountData]
    .filter(([, d]) => !since || d.pos > sincePos)
    .map(([type, d]) => ({ type, content: d.content }));
  const toDevice = device.inbox.slice(0, TO_DEVICE_BATCH);
  const allDelivered = toDevice.length === device.inbox.length;
  const toDevicePos = allDelivered ? Math.max(stream.toDevicePos, since?.toDevice ?? 0) : toDevice.at(-1)!.id;
  const deviceLists = since ? deviceListChanges(services, session.userId, sincePos, upTo) : { changed: [], left: [] };

  const response: Json = {
    next_batch: formatSyncToken({ pos: upTo, toDevice: toDevicePos }),
    rooms: { join, invite, leave, knock: {} },
    account_data: { events: accountData },
    to_device: { events: toDevice.map((m) => m.event) },
    device_lists: deviceLists,
    device_one_time_keys_count: oneTimeKeyCounts(device),
    device_unused_fallback_key_types: unusedFallbackKeyTypes(device),
  };
  const hasNews =
    Object.keys(join).length + Object.keys(invite).length + Object.keys(leave).length > 0 ||
    accountData.length > 0 ||
    toDevice.length > 0 ||
    deviceLists.changed.length + deviceLists.left.length > 0;
  return { response, hasNews };
}

/** A joined room's entry: omitted when nothing changed, unless it is sent whole (`full`). */
function joinedRoom(room: Room, context: Context, since: number, full: boolean): Json | undefined {
  const section = roomSection(room, context, since, full);
  const ephemeral = ephemeralEvents(room, context.viewer.userId, full ? -1 : since);
  const changed = [section.timeline.events, section.state.events, section.account_data.events, ephemeral];
  if (!full && changed.every((events) => events.length === 0)) return undefined;
  return { ...section, ephemeral: { events: ephemeral }, summary: summary(room, context.viewer.userId) };
}

/**
 * The timeline, state and room account data after `since`, or the room as a whole when `full`: the newest
 * events, and the state at the start of the timeline (whole, or what changed in a gap a limit left).
 */
function roomSection(room: Room, context: Context, since: number, full: boolean) {
  const { viewer, now, filter } = context;
  const { events, limited, start } = timelineWindow(room, viewer.userId, full ? -1 : since, filter.timelineLimit);
  const state = full ? room.stateBefore(start) : limited ? room.stateBefore(start).filter((e) => e.pos > since) : [];
  const roomData = [...(context.user.roomAccountData.get(room.roomId) ?? [])]
    .filter(([, d]) => full || d.pos > since)
    .map(([type, d]) => ({ type, content: d.content }));
  return {
    timeline: {
      events: events.map((e) => clientEvent(e, viewer, false, now)),
      limited,
      prev_batch: formatRoomToken(start),
    },
    state: { events: state.map((e) => clientEvent(e, viewer, false, now)) },
    account_data: { events: roomData },
  };
}

function invitedRoom(room: Room, invite: StoredEvent): Json {
  const events = room
    .currentState()
    .filter((e) => INVITE_STATE_TYPES.has(e.event.type) || e.event.state_key === invite.event.sender)
    .filter((e) => e !== invite)
    .map(strippedEvent);
  events.push(strippedEvent(invite));
  return { invite_state: { events } };
}

/**
 * The newest events after `since` (-1: from the start) that the user may see, at most `limit` of them;
 * `start` is the timeline index the window begins at, `limited` whether visible events were left out before it.
 */
function timelineWindow(
  room: Room,
  userId: string,
  since: number,
  limit: number,
): { events: StoredEvent[]; limited: boolean; start: number } {
  const first = since < 0 ? 0 : room.indexAtPos(since);
  const events: StoredEvent[] = [];
  let limited = false;
  for (let i = room.events.length - 1; i >= first; i--) {
    if (!room.canSee(userId, i)) continue;
    if (events.length === limit) {
      limited = true;
      break;
    }
    events.push(room.events[i]!);
  }
  events.reverse();
  const start = events[0]?.index ?? room.events.length;
  return { events, limited, start };
}

function ephemeralEvents(room: Room, userId: string, since: number): Json[] {
  const out: Json[] = [];
  const receipts: Record<string, Record<string, Record<string, Json>>> = {};
  for (const r of room.receipts.values()) {
    if (r.pos <= since || (r.type === "m.read.private" && r.userId !== userId)) continue;
    const byType = (receipts[r.eventId] ??= {});
    const byUser = (byType[r.type] ??= {});
    byUser[r.userId] = r.threadId === undefined ? { ts: r.ts } : { ts: r.ts, thread_id: r.threadId };
  }
  if (Object.keys(receipts).length > 0) out.push({ type: "m.receipt", content: receipts });
  if (room.typingPos > since && (since >= 0 || room.typing.size > 0)) {
    out.push({ type: "m.typing", content: { user_ids: [...room.typing.keys()] } });
  }
  return out;
}

function summary(room: Room, userId: string): Json {
  const joined = room.members("join");
  const invited = room.members("invite");
  const heroes = [...joined, ...invited]
    .filter((u) => u !== userId)
    .sort()
    .slice(0, 5);
  return { "m.heroes": heroes, "m.joined_member_count": joined.length, "m.invited_member_count": invited.length };
}

/** Whose device lists a user must refetch (changed) or may forget (left) after `since`. */
export function deviceListChanges(
  services: SyncServices,
  userId: string,
  since: number,
  upTo: number,
): { changed: string[]; left: string[] } {
  const { rooms, deviceLists } = services;
  const changed = new Set<string>();
  const left = new Set<string>();
  for (const other of deviceLists.changedBetween(since, upTo)) changed.add(other);
  for (const room of rooms.ofUser(userId)) {
    for (let i = room.indexAtPos(since); i < room.events.length && room.events[i]!.pos <= upTo; i++) {
      const { type, state_key: target } = room.events[i]!.event;
      if (type !== "m.room.member" || target === undefined) continue;
      const now = room.membershipAfter(target, i);
      const was = room.membershipAfter(target, i - 1);
      const joined = now === "join" && was !== "join";
      const parted = (now === "leave" || now === "ban") && was === "join";
      if (!joined && !parted) continue;
      const others = target === userId ? [...room.members("join"), ...room.members("leave"), ...room.members("ban")] : [target];
      for (const other of others) (joined ? changed : left).add(other);
    }
  }
  const shares = (other: string): boolean => other === userId || rooms.shareARoom(userId, other);
  return {
    changed: [...changed].filter(shares),
    left: [...left].filter((other) => !shares(other)),
  };
}
