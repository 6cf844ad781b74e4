// Two people chatting in an encrypted direct room, each through their own chat service, against the homeserver.
import "fake-indexeddb/auto";
import type { Homeserver } from "@ambrel/homeserver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { eventually, type Person, requestsBy, startPair } from "../test/chatPeople";
import { type ChatMessage, unreadFromThem } from "./messages";

let hs: Homeserver;
let alice: Person;
let bob: Person;
let room: string;

const SEND = "PUT /rooms/{roomId}/send/{eventType}/{txnId}";
const RECEIPT = "POST /rooms/{roomId}/receipt/{receiptType}/{eventId}";
const REDACT = "PUT /rooms/{roomId}/redact/{eventId}/{txnId}";

/** The person's newest bubble with this text, once it is there. */
function bubble(person: Person, text: string, ready: (m: ChatMessage) => boolean = () => true): Promise<ChatMessage> {
  return eventually(() => {
    const found = person.seen.find(room, text);
    return found && ready(found) ? found : undefined;
  }, `"${text}" at ${person.account.userId}`);
}

function byEventId(person: Person, eventId: string | undefined): ChatMessage | undefined {
  return person.seen.list(room).find((message) => message.eventId === eventId);
}

/** Sends a message from `from` and waits until `to` has it: everything sent before has been seen by then. */
async function barrier(from: Person, to: Person, text: string): Promise<void> {
  await from.chat.send(room, text);
  await bubble(to, text);
}

beforeAll(async () => {
  ({
    hs,
    alice,
    bob,
    rooms: [room],
  } = await startPair({ encrypted: 1 }));
}, 30_000);

afterAll(async () => {
  alice?.chat.stop();
  bob?.chat.stop();
  await hs?.close();
});

describe("a conversation in an encrypted room", { timeout: 30_000 }, () => {
  it("starts the crypto engine with its store named for the device, and says once that the room is encrypted", async () => {
    expect(alice.seen.cryptos).toEqual([{ ok: true }]);
    expect(alice.seen.encrypteds).toEqual([{ roomId: room, on: true }]);
    expect(alice.chat.isRoomEncrypted(room)).toBe(true);
    expect(alice.chat.userId).toBe(alice.account.userId);
    expect(alice.chat.ready).toBe(true);
    expect(alice.seen.syncStates).toContain(true);
    const names = (await indexedDB.databases()).map((db) => db.name);
    const prefix = `kestrune:${alice.account.userId}:${alice.account.deviceId}`;
    expect(names).toContain(`${prefix}::matrix-sdk-crypto`);
  });

  it("shows a text at once and keeps its id from the first bubble to the homeserver's event", async () => {
    const sending = alice.chat.send(room, "  hello bob  ");
    const pending = await bubble(alice, "hello bob");
    expect(pending).toMatchObject({ own: true, pending: true, failed: false });
    expect(pending.eventId).toBeUndefined();
    await sending;
    const sent = await bubble(alice, "hello bob", (m) => !!m.eventId && !m.pending);
    expect(sent.id).toBe(pending.id);
    const ids = new Set(alice.seen.everSeen(room, (m) => m.text === "hello bob").map((m) => m.id));
    expect(ids).toEqual(new Set([pending.id]));

    const atBob = await bubble(bob, "hello bob");
    expect(atBob).toMatchObject({ own: false, kind: "text", eventId: sent.eventId, id: sent.eventId });
    const kinds = bob.seen.everSeen(room, (m) => m.eventId === sent.eventId).map((m) => m.kind);
    expect(new Set(kinds)).toEqual(new Set(["text"]));
    await eventually(() => bob.seen.incomings.some((i) => i.message.eventId === sent.eventId), "bob's alert");
    expect(bob.seen.incomings.filter((i) => i.message.eventId === sent.eventId)).toHaveLength(1);
    expect(bob.seen.unreadNow(room)).toBe(1);

    const stored = hs.hooks.roomEvents(room)!.find((record) => record.event.event_id === sent.eventId)!;
    expect(stored.event.type).toBe("m.room.encrypted");
    expect(JSON.stringify(stored)).not.toContain("hello bob");
  });

  it("sends nothing for blank text", async () => {
    const before = requestsBy(hs, alice, SEND);
    await alice.chat.send(room, " \n\t ");
    expect(requestsBy(hs, alice, SEND)).toBe(before);
  });

  it("counts unread messages, lists them for an alert, and alerts once each", async () => {
    for (const text of ["one", "two", "three"]) await bob.chat.send(room, text);
    await bubble(alice, "three");
    await eventually(() => alice.seen.unreadNow(room) === 3, "three unread");
    expect(unreadFromThem(alice.seen.list(room), 3).map((m) => m.text)).toEqual(["one", "two", "three"]);
    const alerted = alice.seen.incomings.map((i) => i.message.text);
    expect(alerted.filter((text) => ["one", "two", "three"].includes(text))).toEqual(["one", "two", "three"]);
  });

  it("sends a read receipt once, and the sender's ticks turn read", async () => {
    const receiptsBefore = requestsBy(hs, alice, RECEIPT);
    alice.chat.markRead(room);
    alice.chat.markRead(room);
    await eventually(() => alice.seen.unreadNow(room) === 0, "alice has read");
    await eventually(() => bob.seen.find(room, "three")?.read === true, "bob's read tick");
    expect(bob.seen.find(room, "one")?.read).toBe(true);
    alice.chat.markRead(room);
    expect(requestsBy(hs, alice, RECEIPT)).toBe(receiptsBefore + 1);

    // The newest event is bob's own: nothing is due.
    const bobBefore = requestsBy(hs, bob, RECEIPT);
    bob.chat.markRead(room);
    await barrier(alice, bob, "after the receipts");
    expect(requestsBy(hs, bob, RECEIPT)).toBe(bobBefore);
  });

  it("reports the friend typing and stopping", async () => {
    bob.chat.setTyping(room, true);
    await eventually(() => alice.seen.typings.at(-1)?.typing === true, "bob typing");
    bob.chat.setTyping(room, false);
    await eventually(() => alice.seen.typings.at(-1)?.typing === false, "bob stopped");
    expect(bob.seen.typings.every((t) => t.typing === false)).toBe(true);
  });

  it("quotes the message a reply answers", async () => {
    const hello = await bubble(bob, "hello bob");
    await bob.chat.send(room, "hi alice", hello.eventId);
    const atAlice = await bubble(alice, "hi alice");
    expect(atAlice.reply).toEqual({ eventId: hello.eventId, own: true, text: "hello bob" });
    expect((await bubble(bob, "hi alice")).reply).toEqual({ eventId: hello.eventId, own: false, text: "hello bob" });
  });

  it("shows an edit at both ends without an alert, and refuses edits it can't make", async () => {
    const mine = await bubble(alice, "hello bob");
    const alertsBefore = bob.seen.incomings.length;
    await alice.chat.edit(room, mine.id, " hello, bob ");
    expect(byEventId(alice, mine.eventId)).toMatchObject({ text: "hello, bob", edited: true, id: mine.id });
    await eventually(() => byEventId(bob, mine.eventId)?.text === "hello, bob", "the edit at bob");
    expect(byEventId(bob, mine.eventId)?.edited).toBe(true);
    // The reply's quote follows the edit.
    await eventually(() => bob.seen.find(room, "hi alice")?.reply?.text === "hello, bob", "the quote's new text");

    const sendsBefore = requestsBy(hs, alice, SEND);
    await alice.chat.edit(room, mine.id, "hello, bob");
    expect(requestsBy(hs, alice, SEND)).toBe(sendsBefore);
    await expect(alice.chat.edit(room, mine.id, "  ")).rejects.toThrow("A message can't be empty. Delete it instead.");
    const theirs = await bubble(alice, "hi alice");
    await expect(alice.chat.edit(room, theirs.id, "forged")).rejects.toThrow("That message hasn't sent yet.");
    await barrier(alice, bob, "after the edit");
    expect(bob.seen.incomings.length).toBe(alertsBefore + 1);
  });

  it("puts a tapback on, takes it off with a second tap, swaps it, and tells the author", async () => {
    const atBob = byEventId(bob, (await bubble(alice, "hello, bob")).eventId)!;
    await bob.chat.react(room, atBob.id, "❤");
    await eventually(() => alice.seen.reactions.length === 1, "the tapback alert");
    expect(alice.seen.reactions[0]).toEqual({
      roomId: room,
      reaction: { key: "❤", message: { kind: "text", text: "hello, bob" } },
    });
    await eventually(() => byEventId(alice, atBob.eventId)?.reactions?.[0]?.count === 1, "the tapback at alice");
    expect(byEventId(alice, atBob.eventId)?.reactions).toEqual([{ key: "❤", count: 1, mine: false }]);

    // Alice gives the same heart with its selector: one tapback of two people.
    await alice.chat.react(room, byEventId(alice, atBob.eventId)!.id, "❤️");
    await eventually(() => byEventId(bob, atBob.eventId)?.reactions?.[0]?.count === 2, "two hearts");
    expect(byEventId(bob, atBob.eventId)?.reactions).toEqual([{ key: "❤", count: 2, mine: true }]);

    // Bob swaps his heart for a laugh, then taps the laugh again to take it off.
    await bob.chat.react(room, atBob.id, "😂");
    await eventually(
      () => JSON.stringify(byEventId(alice, atBob.eventId)?.reactions?.map((r) => r.key)) === '["❤️","😂"]',
      "the swap",
    );
    await bob.chat.react(room, atBob.id, "😂");
    await eventually(() => byEventId(alice, atBob.eventId)?.reactions?.length === 1, "the laugh taken off");
    expect(byEventId(alice, atBob.eventId)?.reactions).toEqual([{ key: "❤️", count: 1, mine: true }]);
    // Taking one off is a redaction and never alerts; only the two tapbacks that went on did.
    await barrier(bob, alice, "after the tapbacks");
    expect(alice.seen.reactions.map((r) => r.reaction.key)).toEqual(["❤", "😂"]);
  });

  it("takes a tapback off that is still on its way, once the homeserver has it", async () => {
    const atBob = byEventId(bob, (await bubble(alice, "hello, bob")).eventId)!;
    const putOn = bob.chat.react(room, atBob.id, "🔥");
    const takenOff = bob.chat.react(room, atBob.id, "🔥");
    await Promise.all([putOn, takenOff]);
    await barrier(bob, alice, "after the quick tapback");
    await eventually(() => !bob.seen.list(room).some((m) => m.reactions?.some((r) => r.key === "🔥")), "no fire");
    expect(byEventId(alice, atBob.eventId)?.reactions).toEqual([{ key: "❤️", count: 1, mine: true }]);
    const stored = hs.hooks.roomEvents(room)!.filter((record) => record.event.type === "m.reaction");
    expect(stored.filter((record) => !record.redactedBy).map((record) => record.event.content)).toEqual([
      { "m.relates_to": { rel_type: "m.annotation", event_id: atBob.eventId, key: "❤️" } },
    ]);
  });

  it("sends a nudge that alerts as a nudge, and takes no tapback alert on it", async () => {
    await alice.chat.nudge(room);
    const nudge = await eventually(() => bob.seen.incomings.find((i) => i.message.kind === "nudge")?.message, "the nudge alert");
    expect(nudge).toMatchObject({ kind: "nudge", text: "⚡ nudged you", own: false });
    await expect(alice.chat.edit(room, (await bubble(alice, "⚡ nudged you")).id, "x")).rejects.toThrow(
      "Only text messages can be edited.",
    );
    const reactionsBefore = alice.seen.reactions.length;
    await bob.chat.react(room, nudge.id, "👍");
    await barrier(bob, alice, "after the nudge tapback");
    expect(alice.seen.reactions.length).toBe(reactionsBefore);
    expect((await bubble(alice, "⚡ nudged you")).reactions).toBeUndefined();
  });

  it("deletes a message for both at once, and a second delete sends nothing", async () => {
    await alice.chat.send(room, "regret");
    const mine = await bubble(alice, "regret", (m) => !!m.eventId && !m.pending);
    await bubble(bob, "regret");
    const deleting = alice.chat.deleteMessage(room, mine.id);
    await eventually(() => alice.seen.list(room).find((m) => m.id === mine.id)?.kind === "deleted", "deleted here");
    await deleting;
    await eventually(() => byEventId(bob, mine.eventId)?.kind === "deleted", "deleted at bob");
    expect(byEventId(bob, mine.eventId)).toMatchObject({ text: "", own: false });

    const redactionsBefore = requestsBy(hs, alice, REDACT);
    await alice.chat.deleteMessage(room, mine.id);
    expect(requestsBy(hs, alice, REDACT)).toBe(redactionsBefore);
    const theirs = await bubble(alice, "hi alice");
    await expect(alice.chat.deleteMessage(room, theirs.id)).rejects.toThrow("That message isn't here any more.");
  });
});
