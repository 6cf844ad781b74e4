import { isDeepStrictEqual } from "node:util";
import { EventStatus, type MatrixEvent, type Room } from "matrix-js-sdk";
import { describe, expect, it } from "vitest";
import { decrypt, edit, encrypted, event, FRIEND, ME, reaction, text } from "../test/matrixEvents";
import { BuiltMessages } from "./builtMessages";
import { buildRoomList, type Outgoing } from "./roomList";

/** A room over a timeline and pending events that a case changes in place, as the SDK does. */
function fakeRoom(timeline: MatrixEvent[], pending: MatrixEvent[] = [], read = new Set<string>()) {
  const room = {
    getMembers: () => [{ userId: ME }, { userId: FRIEND }],
    getLiveTimeline: () => ({ getEvents: () => timeline }),
    getPendingEvents: () => pending,
    hasUserReadEvent: (user: string, id: string) => user === FRIEND && read.has(id),
  } as unknown as Room;
  return { room, timeline, pending, read };
}

type Fake = ReturnType<typeof fakeRoom>;
const NOTHING: Outgoing = { waiting: [], uploads: [] };
const quoteElsewhere = (eventId: string) => ({ eventId });

function redaction(sender: string) {
  return event({ type: "m.room.redaction", sender, content: {} });
}

/** Each case: the room, then one change of the kind that happens between two lists. */
const CASES: [string, () => Fake, (fake: Fake) => void | Promise<void>][] = [
  ["a new message", () => fakeRoom([text("a"), text("b")]), (fake) => void fake.timeline.push(text("c"))],
  [
    "one's own message coming back from the homeserver",
    () => fakeRoom([text("a")], [text("mine", { sender: ME, status: "sending", txnId: "t1" })]),
    (fake) => {
      const echo = fake.pending.pop()!;
      echo.handleRemoteEcho({ ...echo.event, event_id: "$mine", unsigned: { transaction_id: "t1" } });
      fake.timeline.push(echo);
    },
  ],
  [
    "one's own message failing to go",
    () => fakeRoom([text("a")], [text("mine", { sender: ME, status: "sending", txnId: "t1" })]),
    (fake) => fake.pending[0]!.setStatus(EventStatus.NOT_SENT),
  ],
  [
    "a message decrypting",
    () => fakeRoom([text("a", { id: "$a" }), encrypted({ id: "$e", relation: { "m.in_reply_to": { event_id: "$a" } } })]),
    (fake) => decrypt(fake.timeline[1]!, { clear: { type: "m.room.message", content: { msgtype: "m.text", body: "hi" } } }),
  ],
  [
    "a message deleted",
    () => fakeRoom([text("a", { id: "$a" }), text("b", { id: "$b" })]),
    (fake) => fake.timeline[0]!.makeRedacted(redaction(FRIEND), fake.room),
  ],
  [
    "one's own message deleted before the deletion went up",
    () => fakeRoom([text("a", { id: "$a", sender: ME }), text("b")]),
    (fake) => fake.timeline[0]!.markLocallyRedacted(redaction(ME)),
  ],
  [
    "an edit of a quoted message",
    () =>
      fakeRoom([text("a", { id: "$a" }), text("b", { content: { "m.relates_to": { "m.in_reply_to": { event_id: "$a" } } } })]),
    (fake) => void fake.timeline.push(edit("$a", "a, edited")),
  ],
  [
    "a tapback, and a second on the same message",
    () => fakeRoom([text("a", { id: "$a" }), reaction("$a", "👍", { sender: ME }), text("b", { id: "$b" })]),
    (fake) => void fake.timeline.push(reaction("$a", "👍")),
  ],
  [
    "the friend reading one's messages",
    () =>
      fakeRoom(
        [text("a", { id: "$a", sender: ME }), text("b", { id: "$b", sender: ME }), text("c", { id: "$c", sender: ME })],
        [],
        new Set(["$a"]),
      ),
    (fake) => void fake.read.add("$b"),
  ],
];

describe("BuiltMessages", () => {
  it.each(CASES)(
    "gives the same list as a fresh build after %s, reusing every bubble it did not change",
    async (_, make, change) => {
      const fake = make();
      const built = new BuiltMessages(ME);
      const before = buildRoomList(fake.room, ME, NOTHING, quoteElsewhere, built);
      const asBuilt = structuredClone(before);
      await change(fake);
      const after = buildRoomList(fake.room, ME, NOTHING, quoteElsewhere, built);
      const fresh = buildRoomList(fake.room, ME, NOTHING, quoteElsewhere);
      expect(after).toEqual(fresh);
      const earlier = new Map(before.map((message) => [message.id, message]));
      for (const message of after) {
        const old = earlier.get(message.id);
        if (old && isDeepStrictEqual(old, message)) expect(message, `the bubble "${message.text}"`).toBe(old);
        else expect(message).not.toBe(old);
      }
      // The bubbles built before are never changed afterwards: a view may still hold them.
      expect(before).toEqual(asBuilt);
    },
  );
});
