// One room: its ordered events, the state after each of them, receipts, typing and who may see what.
import type { Json } from "../http/validate";
import { newEventId } from "./ids";
import { redactContent } from "./redaction";
import type { Stream } from "./stream";

/** An event as the server keeps it (the client formats are made from this). */
export interface RoomEvent {
  room_id: string;
  event_id: string;
  sender: string;
  type: string;
  content: Json;
  origin_server_ts: number;
  state_key?: string;
  /** The redacted event's id, on redactions. */
  redacts?: string;
}

export interface StoredEvent {
  /** Position in the room's timeline, from 0. */
  index: number;
  /** Position in the server's stream, for sync. */
  pos: number;
  event: RoomEvent;
  /** The device and transaction id it was sent under, so that only that device sees the id again. */
  txn?: { userId: string; deviceId: string; txnId: string };
  /** The state event this one replaced. */
  replaced?: StoredEvent;
  /** The redaction that stripped this event. */
  redactedBy?: StoredEvent;
}

export interface Receipt {
  userId: string;
  type: string;
  eventId: string;
  threadId?: string;
  ts: number;
  pos: number;
}

export type NewEvent = Omit<RoomEvent, "room_id" | "event_id" | "origin_server_ts">;

const stateKeyOf = (type: string, stateKey: string): string => `${type}\u0000${stateKey}`;

/** Receipts are kept one per user, receipt type and thread. */
export const receiptKey = (r: Pick<Receipt, "userId" | "type" | "threadId">): string =>
  `${r.userId}\u0000${r.type}\u0000${r.threadId ?? ""}`;

export class Room {
  readonly events: StoredEvent[] = [];
  private readonly byId = new Map<string, StoredEvent>();
  /** Every state event of each (type, state key), in timeline order. */
  private readonly stateHistory = new Map<string, StoredEvent[]>();
  /** Receipts by user, receipt type and thread. */
  readonly receipts = new Map<string, Receipt>();
  /** Typing users and the timers that end their notices. */
  readonly typing = new Map<string, NodeJS.Timeout>();
  /** The stream position of the last change to `typing`. */
  typingPos = 0;

  constructor(
    readonly roomId: string,
    readonly version: string,
    private readonly stream: Stream,
  ) {}

  /** Appends an event to the timeline; the caller notifies the stream once its batch is stored. */
  append(fields: NewEvent, txn?: StoredEvent["txn"]): StoredEvent {
    const event: RoomEvent = {
      room_id: this.roomId,
      event_id: newEventId(),
      origin_server_ts: Date.now(),
      ...fields,
    };
    const stored: StoredEvent = { index: this.events.length, pos: this.stream.next(), event };
    if (txn) stored.txn = txn;
    return this.insert(stored);
  }

  /** Puts an event at the end of the timeline, with the state it sets. */
  insert(stored: StoredEvent): StoredEvent {
    const { event } = stored;
    if (event.state_key !== undefined) {
      const key = stateKeyOf(event.type, event.state_key);
      const history = this.stateHistory.get(key) ?? [];
      stored.replaced = history[history.length - 1];
      history.push(stored);
      this.stateHistory.set(key, history);
    }
    this.events.push(stored);
    this.byId.set(event.event_id, stored);
    return stored;
  }

  event(eventId: string): StoredEvent | undefined {
    return this.byId.get(eventId);
  }

  /** Strips the target's content in place; it is served redacted from now on. */
  redact(target: StoredEvent, redaction: StoredEvent): void {
    if (target.redactedBy) return;
    target.event.content = redactContent(target.event.type, target.event.content);
    target.redactedBy = redaction;
  }

  /** The current state event of a type and state key. */
  state(type: string, stateKey = ""): StoredEvent | undefined {
    return this.stateEventBefore(type, stateKey, Infinity);
  }

  /** The state event of a type and state key that held just before the event at `index`. */
  stateEventBefore(type: string, stateKey: string, index: number): StoredEvent | undefined {
    return lastBefore(this.stateHistory.get(stateKeyOf(type, stateKey)) ?? [], index);
  }

  /** The state that held just before the event at `index` (all state when index is past the end). */
  stateBefore(index: number): StoredEvent[] {
    const out: StoredEvent[] = [];
    for (const history of this.stateHistory.values()) {
      const found = lastBefore(history, index);
      if (found) out.push(found);
    }
    return out.sort((a, b) => a.index - b.index);
  }

  currentState(): StoredEvent[] {
    return this.stateBefore(Infinity);
  }

  /** A user's membership now: "join", "invite", "leave", "ban"; "leave" when never a member. */
  membership(userId: string): string {
    return membershipOf(this.state("m.room.member", userId));
  }

  /** A user's membership right after the event at `index`. */
  membershipAfter(userId: string, index: number): string {
    return membershipOf(this.stateEventBefore("m.room.member", userId, index + 1));
  }

  /** The current member event of a user. */
  memberEvent(userId: string): StoredEvent | undefined {
    return this.state("m.room.member", userId);
  }

  members(membership: string): string[] {
    const out: string[] = [];
    for (const [key, history] of this.stateHistory) {
      const [type, stateKey] = key.split("\u0000") as [string, string];
      if (type === "m.room.member" && membershipOf(history[history.length - 1]) === membership) out.push(stateKey);
    }
    return out;
  }

  /**
   * The last timeline index a user may see: everything while joined or invited, up to the event that
   * ended the membership otherwise, and nothing (-1) for someone who was never in the room.
   */
  horizon(userId: string): number {
    const current = this.memberEvent(userId);
    if (!current) return -1;
    const membership = membershipOf(current);
    if (membership === "join" || membership === "invite") return Infinity;
    const history = this.stateHistory.get(stateKeyOf("m.room.member", userId)) ?? [];
    const everJoined = history.some((e) => membershipOf(e) === "join");
    return everJoined ? current.index : -1;
  }

  /** Whether a user may see the event at `index`, by its history visibility and the user's membership. */
  canSee(userId: string, index: number): boolean {
    const stored = this.events[index];
    if (!stored) return false;
    if (stored.event.type === "m.room.member" && stored.event.state_key === userId) return true;
    if (index > this.horizon(userId)) return false;
    const visibility = this.stateEventBefore("m.room.history_visibility", "", index)?.event.content.history_visibility;
    const membership = this.membershipAfter(userId, index);
    switch (visibility) {
      case "joined":
        return membership === "join";
      case "invited":
        return membership === "join" || membership === "invite";
      case "world_readable":
        return true;
      default:
        // "shared", also the default: a member sees the whole history, an invitee none of it.
        return this.membership(userId) !== "invite";
    }
  }

  /** The number of events at or before a stream position: the timeline index a sync token points to. */
  indexAtPos(pos: number): number {
    let lo = 0;
    let hi = this.events.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (this.events[mid]!.pos <= pos) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  powerLevels(): Json {
    return this.state("m.room.power_levels")?.event.content ?? {};
  }

  powerLevel(userId: string): number {
    const levels = this.powerLevels();
    const users = levels.users as Record<string, unknown> | undefined;
    return num(users?.[userId], num(levels.users_default, 0));
  }

  /** The power level needed for an action ("invite", "redact", ...) or for sending an event type. */
  levelFor(action: string, fallback: number): number {
    return num(this.powerLevels()[action], fallback);
  }

  levelForEvent(type: string, isState: boolean): number {
    const levels = this.powerLevels();
    const events = levels.events as Record<string, unknown> | undefined;
    const fallback = isState ? num(levels.state_default, 50) : num(levels.events_default, 0);
    return num(events?.[type], fallback);
  }
}

function lastBefore(history: StoredEvent[], index: number): StoredEvent | undefined {
  for (let i = history.length - 1; i >= 0; i--) if (history[i]!.index < index) return history[i];
  return undefined;
}

function membershipOf(event: StoredEvent | undefined): string {
  const membership = event?.event.content.membership;
  return typeof membership === "string" ? membership : "leave";
}

function num(value: unknown, fallback: number): number {
  return typeof value === "number" && Number.isFinite(value) ? value : fallback;
}
