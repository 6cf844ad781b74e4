// The SDK's store with its list of messages not yet sent kept in the page's storage, one entry per device, so that
// a message that did not send is still there, with Retry and Delete, after a reload or a restart.
import { type IEvent, type MatrixEvent, MemoryStore } from "matrix-js-sdk";
import { type KV, tryGet, tryRemove, trySet } from "../session";

type Unsent = Record<string, Partial<IEvent>[]>;

/**
 * The id a kept message is decrypted under when it comes back: the crypto engine reads only ids of the
 * homeserver's form, never the local one ("~" and the room) that the SDK gave it.
 */
const KEPT_ID = "$unsent.";

/** Gives a message that came back from the store its local id again: it is not on the homeserver. */
export function restoreLocalId(event: MatrixEvent): void {
  const txnId = event.getTxnId();
  if (!event.status || !txnId || !event.getId()?.startsWith(KEPT_ID)) return;
  event.replaceLocalEventId(`~${event.getRoomId()}:${txnId}`);
}

/**
 * The SDK saves a room's pending events here at every step of their way and gives them back, as not sent, when
 * the room is made at the next start. In an encrypted room it saves only what it has already encrypted.
 */
export class UnsentStore extends MemoryStore {
  constructor(
    private readonly kv: KV,
    private readonly key: string,
  ) {
    super({ localStorage: globalThis.localStorage });
  }

  override async getPendingEvents(roomId: string): Promise<Partial<IEvent>[]> {
    return (this.read()[roomId] ?? []).map((event) => ({ ...event, event_id: `${KEPT_ID}${event.txn_id}` }));
  }

  override async setPendingEvents(roomId: string, events: Partial<IEvent>[]): Promise<void> {
    const unsent = this.read();
    if (events.length > 0) unsent[roomId] = events;
    else delete unsent[roomId];
    if (Object.keys(unsent).length > 0) trySet(this.kv, this.key, JSON.stringify(unsent));
    else tryRemove(this.kv, this.key);
  }

  override async deleteAllData(): Promise<void> {
    tryRemove(this.kv, this.key);
    await super.deleteAllData();
  }

  private read(): Unsent {
    try {
      const parsed: unknown = JSON.parse(tryGet(this.kv, this.key) ?? "{}");
      return typeof parsed === "object" && parsed !== null && !Array.isArray(parsed) ? (parsed as Unsent) : {};
    } catch {
      return {};
    }
  }
}
