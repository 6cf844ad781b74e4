// Stored events in the forms clients receive: full client events and the stripped state of invites.
import type { Json } from "../http/validate";
import type { StoredEvent } from "./room";

/** Who an event is formatted for: the sending device alone gets its transaction id back. */
export interface Viewer {
  userId: string;
  deviceId: string;
}

export function clientEvent(stored: StoredEvent, viewer: Viewer, withRoomId: boolean, now = Date.now()): Json {
  const { room_id, ...rest } = stored.event;
  const unsigned: Json = { age: Math.max(0, now - stored.event.origin_server_ts) };
  if (stored.replaced) {
    unsigned.prev_content = stored.replaced.event.content;
    unsigned.prev_sender = stored.replaced.event.sender;
    unsigned.replaces_state = stored.replaced.event.event_id;
  }
  if (stored.txn && stored.txn.userId === viewer.userId && stored.txn.deviceId === viewer.deviceId) {
    unsigned.transaction_id = stored.txn.txnId;
  }
  if (stored.redactedBy) unsigned.redacted_because = clientEvent(stored.redactedBy, viewer, true, now);
  const event: Json = { ...structuredClone(rest), unsigned };
  if (withRoomId) event.room_id = room_id;
  return event;
}

export function strippedEvent(stored: StoredEvent): Json {
  const { type, state_key, content, sender } = stored.event;
  return { type, state_key, content: structuredClone(content), sender };
}
