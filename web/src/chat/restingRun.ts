// The leading events of a room that had come to rest by the last build of its list, with what going over them
// gave. The SDK changes such an event in place only to delete it, so while the room starts with the same events,
// undeleted and with the same edits, the next build goes over the events after them alone.
import type { MatrixEvent } from "matrix-js-sdk";
import type { ReactionEvent } from "../reactions";
import type { ChatMessage } from "./messages";

/** What going over a run of events gives: their bubbles before the extras, and what the extras are built from. */
export interface Scan {
  messages: ChatMessage[];
  /** Where each bubble with an event id stands among `messages`, by that id. */
  byEventId: Map<string, number>;
  /** One's own messages on the homeserver, with their event's index: the friend's reading can reach them. */
  sentAt: Map<ChatMessage, number>;
  reactions: ReactionEvent[];
  senders: Set<string>;
  /** The edit each edited bubble was built with, and the edit's content then, by the edited event's id. */
  edits: Map<string, { edit: MatrixEvent; content: unknown }>;
  /** Where the bubbles that quote another message stand among `messages`. */
  quoting: number[];
}

/** The bubble of the event with this id among the scan's, if it is one of them. */
export function bubbleOf(scan: Scan, eventId: string): ChatMessage | undefined {
  const at = scan.byEventId.get(eventId);
  return at === undefined ? undefined : scan.messages[at];
}

export const newScan = (): Scan => ({
  messages: [],
  byEventId: new Map(),
  sentAt: new Map(),
  reactions: [],
  senders: new Set(),
  edits: new Map(),
  quoting: [],
});

export const undeleted = (event: MatrixEvent): boolean => !event.isRedacted() && !event.localRedactionEvent();

/** On the homeserver, readable as sent and not deleted: from then on the SDK changes it in place only to delete it. */
export function atRest(event: MatrixEvent): boolean {
  if (event.status !== null || !undeleted(event)) return false;
  return !event.isEncrypted() || (event.getClearContent() !== null && !event.isDecryptionFailure() && !event.isBeingDecrypted());
}

/** How the resting bubbles were last shown with their extras, and what those extras depended on outside the run. */
interface Shown {
  bubbles: ChatMessage[];
  /** The index of the newest of one's own messages that the friend had read. */
  readByThem: number;
  /** Resting messages that tapbacks among the newer events were on. */
  tapped: ReadonlySet<string>;
  /** How many tapbacks the run held. */
  reactions: number;
}

export class RestingRun {
  private events: MatrixEvent[] = [];
  private scan = newScan();
  private shown: Shown = { bubbles: [], readByThem: -1, tapped: new Set(), reactions: 0 };

  /**
   * The scan of the room's leading events at rest: the last build's while it still holds, carried on over the
   * resting events that follow it. `add` goes over the event at an index into a scan.
   */
  over(
    events: readonly MatrixEvent[],
    edits: ReadonlyMap<string, MatrixEvent>,
    add: (index: number, into: Scan) => void,
  ): { length: number; scan: Scan } {
    if (!this.holds(events, edits)) {
      this.events = [];
      this.scan = newScan();
      this.shown = { bubbles: [], readByThem: -1, tapped: new Set(), reactions: 0 };
    }
    for (let i = this.events.length; i < events.length && atRest(events[i]); i++) {
      add(i, this.scan);
      this.events.push(events[i]);
    }
    return { length: this.events.length, scan: this.scan };
  }

  /**
   * The resting bubbles with their extras (`show` gives the one at an index): those of the last build again, but
   * for the new ones, those with a quote, those whose read mark moved and those that tapbacks new to the run or
   * among the newer events are or were on.
   */
  bubbles(readByThem: number, tapped: ReadonlySet<string>, show: (index: number) => ChatMessage): ChatMessage[] {
    const { messages, byEventId, reactions } = this.scan;
    const before = this.shown;
    const bubbles = before.bubbles.slice();
    for (let i = bubbles.length; i < messages.length; i++) bubbles.push(show(i));
    const kept = before.bubbles.length;
    const again = (i: number) => {
      if (i >= 0 && i < kept) bubbles[i] = show(i);
    };
    for (let i = Math.min(readByThem, before.readByThem) + 1; i <= Math.max(readByThem, before.readByThem); i++) again(i);
    for (const i of this.scan.quoting) again(i);
    const joined = reactions.slice(before.reactions).map((reaction) => reaction.target);
    for (const id of [...tapped, ...before.tapped, ...joined]) again(byEventId.get(id) ?? -1);
    this.shown = { bubbles, readByThem, tapped, reactions: reactions.length };
    return bubbles;
  }

  private holds(events: readonly MatrixEvent[], edits: ReadonlyMap<string, MatrixEvent>): boolean {
    const run = this.events;
    if (events.length < run.length) return false;
    for (let i = 0; i < run.length; i++) {
      const event = events[i];
      if (event !== run[i] || event.status !== null || !undeleted(event)) return false;
    }
    // An edit of a resting message that is new, gone or decrypted since builds its bubble again.
    for (const [id, { edit, content }] of this.scan.edits) {
      if (edits.get(id) !== edit || edit.getContent() !== content) return false;
    }
    for (const id of edits.keys()) {
      if (this.scan.byEventId.has(id) && !this.scan.edits.has(id)) return false;
    }
    return true;
  }
}
