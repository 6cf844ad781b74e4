// Builds real matrix-js-sdk timeline events (messages, edits, tapbacks, encrypted ones) for tests.
import { createClient, type EventStatus, type IEvent, MatrixEvent, PendingEventOrdering, ReceiptType, Room } from "matrix-js-sdk";

export const ME = "@me:hs";
export const FRIEND = "@friend:hs";
export const ROOM = "!room:hs";

let counter = 0;

export interface EventSpec {
  type?: string;
  content?: Record<string, unknown>;
  sender?: string;
  id?: string;
  ts?: number;
  unsigned?: Record<string, unknown>;
  stateKey?: string;
  /** A local status: this device's echo. */
  status?: `${EventStatus}`;
  txnId?: string;
  redacted?: boolean;
}

function redaction(sender: string): IEvent {
  return { type: "m.room.redaction", sender, event_id: "$redaction", content: {}, origin_server_ts: 0, unsigned: {} };
}

export function event(shape: EventSpec = {}): MatrixEvent {
  counter += 1;
  const ev = new MatrixEvent({
    type: shape.type ?? "m.room.message",
    content: shape.content ?? { msgtype: "m.text", body: `message ${counter}` },
    sender: shape.sender ?? FRIEND,
    event_id: shape.id ?? (shape.status ? `~${ROOM}:${counter}` : `$event${counter}`),
    origin_server_ts: shape.ts ?? 1_000 + counter,
    room_id: ROOM,
    unsigned: {
      ...shape.unsigned,
      ...(shape.redacted ? { redacted_because: redaction(shape.sender ?? FRIEND) } : {}),
    },
    ...(shape.stateKey !== undefined ? { state_key: shape.stateKey } : {}),
  });
  if (shape.status) ev.status = shape.status as EventStatus;
  if (shape.txnId) ev.setTxnId(shape.txnId);
  return ev;
}

export function text(body: string, shape: EventSpec = {}): MatrixEvent {
  return event({ ...shape, content: { msgtype: "m.text", body, ...shape.content } });
}

export function reaction(target: string, key: string, shape: EventSpec = {}): MatrixEvent {
  return event({
    ...shape,
    type: "m.reaction",
    content: { "m.relates_to": { rel_type: "m.annotation", event_id: target, key } },
  });
}

export function edit(target: string, body: string, shape: EventSpec = {}): MatrixEvent {
  return event({
    ...shape,
    content: {
      msgtype: "m.text",
      body: `* ${body}`,
      "m.new_content": { msgtype: "m.text", body },
      "m.relates_to": { rel_type: "m.replace", event_id: target },
      ...shape.content,
    },
  });
}

/** An "m.room.encrypted" event; `relation` stays in the clear, as senders put it. */
export function encrypted(shape: EventSpec & { relation?: Record<string, unknown> } = {}): MatrixEvent {
  return event({
    ...shape,
    type: "m.room.encrypted",
    content: {
      algorithm: "m.megolm.v1.aes-sha2",
      ciphertext: "opaque",
      ...(shape.relation ? { "m.relates_to": shape.relation } : {}),
    },
  });
}

/** Runs the event through a stand-in decryptor that gives `clear`, or fails with `failure`. */
export async function decrypt(
  ev: MatrixEvent,
  outcome: { clear: { type: string; content: Record<string, unknown> } } | { failure: string },
): Promise<void> {
  const crypto = {
    decryptEvent: async () => {
      if ("failure" in outcome) throw new Error(outcome.failure);
      return { clearEvent: { ...outcome.clear, room_id: ROOM } };
    },
  };
  await ev.attemptDecryption(crypto as unknown as Parameters<MatrixEvent["attemptDecryption"]>[0]);
}

/** A read receipt: who, on which event, public or private. */
export type ReceiptSpec = [user: string, eventId: string, type?: ReceiptType];

/** A real SDK room holding these events in its live timeline, then these receipts, as a sync would give them. */
export async function roomWith(events: MatrixEvent[], receipts: ReceiptSpec[] = []): Promise<Room> {
  const client = createClient({ baseUrl: "http://127.0.0.1:1", userId: ME });
  const room = new Room(ROOM, client, ME, { pendingEventOrdering: PendingEventOrdering.Detached });
  await room.addLiveEvents(events, { addToState: false });
  for (const [user, eventId, type = ReceiptType.Read] of receipts) {
    room.addReceipt(
      new MatrixEvent({ type: "m.receipt", room_id: ROOM, content: { [eventId]: { [type]: { [user]: { ts: Date.now() } } } } }),
    );
  }
  return room;
}
