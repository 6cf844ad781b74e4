import { isDeepStrictEqual } from "node:util";
import { EventStatus, MatrixEvent, ReceiptType, type Room } from "matrix-js-sdk";
import { describe, expect, it, vi } from "vitest";
import { decrypt, edit, encrypted, event, FRIEND, ME, reaction, text } from "../test/matrixEvents";
import { BuiltMessages } from "./builtMessages";
import { buildRoomList, type Outgoing } from "./roomList";

/** A room over a timeline and pending events that a case changes in place, as the SDK does. */
function fakeRoom(timeline: MatrixEvent[], pending: MatrixEvent[] = [], read = new Set<string>()) {
  const room = {
    getMembers: () => [{ userId: ME }, { userId: FRIEND }],
    getLiveTimeline: () => ({ getEvents: () => timeline }),
    getPendingEvents: () => pending,
    // The friend's receipt names the newest of the events they have read.
    getReadReceiptForUserId: (user: string, _synthetic: boolean, type: ReceiptType) => {
      const eventId =
        type === ReceiptType.Read && user === FRIEND ? timeline.findLast((e) => read.has(e.getId()!))?.getId() : undefined;
      return eventId ? { eventId } : null;
    },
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
    "one's own tapback failing to go",
    () => fakeRoom([text("a", { id: "$a" })], [reaction("$a", "👍", { sender: ME, status: "sending", txnId: "t1" })]),
    (fake) => fake.pending[0]!.setStatus(EventStatus.NOT_SENT),
  ],
  [
    "older messages loaded above",
    () => fakeRoom([text("b", { id: "$b" }), text("c", { id: "$c", sender: ME })]),
    (fake) => void fake.timeline.unshift(text("a", { id: "$a" }), reaction("$c", "👍")),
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

const clearText = (body: string, content: Record<string, unknown> = {}) => ({
  clear: { type: "m.room.message", content: { msgtype: "m.text", body, ...content } },
});

/**
 * One chat going through every kind of change in turn, each building on the last, so a bubble kept from any
 * earlier step that should have been built again shows as a difference from a fresh build.
 */
function aChatInTurn() {
  const fake = fakeRoom(
    [
      text("first", { id: "$first" }),
      text("mine", { id: "$mine", sender: ME }),
      text("quoting", { id: "$quoting", content: { "m.relates_to": { "m.in_reply_to": { event_id: "$first" } } } }),
      encrypted({ id: "$late" }),
      encrypted({ id: "$retried" }),
    ],
    [],
    new Set(),
  );
  const byId = (id: string) => [...fake.timeline, ...fake.pending].find((e) => e.getId() === id)!;
  const echo = text("going up", { sender: ME, status: "encrypting", txnId: "t1" });
  const tapback = reaction("$mine", "👍");
  const lateEdit = encrypted({ id: "$lateEdit", relation: { rel_type: "m.replace", event_id: "$first" } });
  const steps: [string, () => void | Promise<void>][] = [
    ["a message decrypting late", () => decrypt(byId("$late"), clearText("late"))],
    ["a message failing to decrypt", () => decrypt(byId("$retried"), { failure: "no key yet" })],
    ["the failed message decrypting once its key came", () => decrypt(byId("$retried"), clearText("retried"))],
    ["one's own message put on its way", () => void fake.pending.push(echo)],
    ["the message going from encrypting to sending", () => echo.setStatus(EventStatus.SENDING)],
    ["the message sent, before the homeserver's copy came", () => echo.setStatus(EventStatus.SENT)],
    [
      "the homeserver's copy of it taking its place",
      () => {
        fake.pending.pop();
        echo.handleRemoteEcho({ ...echo.event, event_id: "$echo", unsigned: { transaction_id: "t1" } });
        fake.timeline.push(echo);
      },
    ],
    ["the friend reading it", () => void fake.read.add("$echo")],
    ["an edit of the quoted message", () => void fake.timeline.push(edit("$first", "first, edited"))],
    ["a later edit arriving encrypted", () => void fake.timeline.push(lateEdit)],
    [
      "the later edit decrypting",
      () => decrypt(lateEdit, clearText("* again", { "m.new_content": { msgtype: "m.text", body: "again" } })),
    ],
    ["a tapback", () => void fake.timeline.push(tapback)],
    ["the tapback taken off", () => tapback.makeRedacted(redaction(FRIEND), fake.room)],
    ["the quoted message deleted", () => byId("$first").makeRedacted(redaction(FRIEND), fake.room)],
    ["one's own message deleted before the deletion went up", () => byId("$mine").markLocallyRedacted(redaction(ME))],
  ];
  return { fake, steps };
}

describe("BuiltMessages", () => {
  it("gives the same list as a fresh build after each change of a chat that goes through them all in turn", async () => {
    const { fake, steps } = aChatInTurn();
    const built = new BuiltMessages(ME);
    buildRoomList(fake.room, ME, NOTHING, quoteElsewhere, built);
    for (const [change, apply] of steps) {
      await apply();
      const after = buildRoomList(fake.room, ME, NOTHING, quoteElsewhere, built);
      expect(after, `after ${change}`).toEqual(buildRoomList(fake.room, ME, NOTHING, quoteElsewhere));
    }
  });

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

  it("shows a quote of a message that is not loaded as the fetch answers it, in a chat otherwise at rest", () => {
    const fake = fakeRoom([text("b", { content: { "m.relates_to": { "m.in_reply_to": { event_id: "$gone" } } } })]);
    const built = new BuiltMessages(ME);
    buildRoomList(fake.room, ME, NOTHING, quoteElsewhere, built);
    const fetched = (eventId: string) => ({ eventId, own: false, text: "fetched" });
    const [reply] = buildRoomList(fake.room, ME, NOTHING, fetched, built);
    expect(reply!.reply).toEqual(fetched("$gone"));
  });

  it("goes over only the events after those at rest when one message comes, however long the chat", () => {
    const fake = fakeRoom(Array.from({ length: 500 }, (_, i) => text(`m${i}`, { sender: i % 2 ? ME : FRIEND })));
    const built = new BuiltMessages(ME);
    buildRoomList(fake.room, ME, NOTHING, quoteElsewhere, built);
    fake.timeline.push(text("new"));
    fake.pending.push(text("going", { sender: ME, status: "sending", txnId: "t1" }));
    const getSender = vi.spyOn(MatrixEvent.prototype, "getSender");
    const after = buildRoomList(fake.room, ME, NOTHING, quoteElsewhere, built);
    const reads = getSender.mock.calls.length;
    getSender.mockRestore();
    expect(after).toEqual(buildRoomList(fake.room, ME, NOTHING, quoteElsewhere));
    expect(reads).toBeLessThan(20);
  });
});
