// What reaches whom against the homeserver: a friend without a device yet, receipts for what shows, messages
// that did not send across a restart of the device.
import "fake-indexeddb/auto";
import type { Homeserver } from "@ambrel/homeserver";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { memoryKV } from "../session";
import {
  api,
  type Credentials,
  eventually,
  friendRoom,
  type Person,
  registerPerson,
  startPerson,
  startTestHomeserver,
} from "../test/chatPeople";

const SEND = "PUT /rooms/{roomId}/send/{eventType}/{txnId}";
const RECEIPT = "POST /rooms/{roomId}/receipt/{receiptType}/{eventId}";
const MEMBERS = "GET /rooms/{roomId}/members";
const KEYS_QUERY = "POST /keys/query";
const KEYS_UPLOAD = "POST /keys/upload";

let hs: Homeserver;
const started: Person[] = [];

async function start(...args: Parameters<typeof startPerson>): Promise<Person> {
  const person = await startPerson(...args);
  started.push(person);
  return person;
}

beforeEach(async () => {
  hs = await startTestHomeserver();
});

afterEach(async () => {
  for (const person of started.splice(0)) person.chat.stop();
  await hs.close();
});

/** Whether the person's device has had an answer to a keys query asked after it loaded a room's members. */
function keysAskedAfterMembers(person: Credentials): true | undefined {
  const by = (route: string) => hs.hooks.requests(route).filter((r) => r.userId === person.userId);
  const members = by(MEMBERS)[0];
  return (members && by(KEYS_QUERY).some((r) => r.at >= members.at + members.durationMs)) || undefined;
}

describe("a friend who has no device yet", { timeout: 60_000 }, () => {
  it("gets the message encrypted once their first device has keys, shown as sending until then", async () => {
    const alice = await registerPerson(hs, "alice");
    const carol = await registerPerson(hs, "carol");
    const room = await friendRoom(hs, alice, carol);
    const ann = await start(hs, alice, [room]);

    const sending = ann.chat.send(room, "welcome!");
    const waiting = await eventually(() => ann.seen.find(room, "welcome!"), "the waiting bubble");
    expect(waiting).toMatchObject({ own: true, pending: true, failed: false });
    // Nothing is encrypted for nobody: once ann's device has heard which devices the room's members have, the
    // homeserver still has not had the message, and it has it only after carol's first device has its keys there.
    await eventually(() => keysAskedAfterMembers(alice), "ann's keys query after loading the room's members");
    expect(hs.hooks.requests(SEND)).toEqual([]);

    const cara = await start(hs, carol, [room]);
    await sending;
    const upload = hs.hooks.requests(KEYS_UPLOAD).find((r) => r.userId === carol.userId);
    const keysAt = upload ? upload.at + upload.durationMs : Infinity;
    expect(
      hs.hooks.requests(SEND).filter((r) => r.at < keysAt),
      "sent before carol's device had keys",
    ).toEqual([]);
    const theirs = await eventually(() => cara.seen.find(room, "welcome!"), "the message at carol's");
    expect(theirs.kind).toBe("text");
    const mine = await eventually(() => ann.seen.list(room).find((m) => m.id === waiting.id && m.eventId), "sent");
    expect(mine.text).toBe("welcome!");
  });
});

describe("read receipts", { timeout: 60_000 }, () => {
  it("go only on a message that decrypted, never on one that shows as undecryptable", async () => {
    const alice = await registerPerson(hs, "alice");
    const bob = await registerPerson(hs, "bob");
    const room = await friendRoom(hs, alice, bob);
    const bo = await start(hs, bob, [room]);
    const ann = await start(hs, alice, [room]);

    await ann.chat.send(room, "readable");
    const readable = await eventually(() => bo.seen.find(room, "readable"), "the readable message");
    // A message whose key never reached bob's device.
    const path = `/rooms/${encodeURIComponent(room)}/send/m.room.encrypted/lost-1`;
    const content = {
      algorithm: "m.megolm.v1.aes-sha2",
      ciphertext: "AwgA",
      device_id: "FIRST",
      sender_key: "x",
      session_id: "y",
    };
    await api(hs, alice.accessToken, "PUT", path, content);
    await eventually(() => bo.seen.list(room).at(-1)?.kind === "undecryptable" || undefined, "the undecryptable one");

    bo.chat.markRead(room);
    const receipts = await eventually(() => {
      const sent = hs.hooks.requests(RECEIPT).filter((r) => r.userId === bob.userId);
      return sent.length > 0 ? sent : undefined;
    }, "bob's receipt");
    expect(receipts.map((r) => decodeURIComponent(r.path.split("/").at(-1)!))).toEqual([readable.eventId]);
  });
});

describe("a message that did not send", { timeout: 60_000 }, () => {
  it("is back after the device starts again, failed under its id, and a retry sends it once", async () => {
    const alice = await registerPerson(hs, "alice");
    const bob = await registerPerson(hs, "bob");
    const room = await friendRoom(hs, alice, bob);
    const unsent = memoryKV();
    const bo = await start(hs, bob, [room]);
    const ann = await start(hs, alice, [room], { unsent });

    hs.hooks.failNext(SEND, { status: 403 });
    await expect(ann.chat.send(room, "keep me")).rejects.toThrow("Something went wrong. Try again.");
    const failed = await eventually(() => ann.seen.list(room).find((m) => m.text === "keep me" && m.failed), "failed");
    ann.chat.stop();

    const again = await start(hs, alice, [room], { unsent });
    const back = await eventually(() => again.seen.list(room).find((m) => m.id === failed.id), "the message back");
    expect(back).toMatchObject({ kind: "text", text: "keep me", failed: true, pending: false, own: true });
    expect(back.eventId).toBeUndefined();

    await again.chat.resend(room, failed.id);
    await eventually(() => bo.seen.find(room, "keep me"), "the message at bob's");
    await eventually(() => again.seen.list(room).find((m) => m.id === failed.id && m.eventId), "sent");
    expect(hs.hooks.roomEvents(room)!.filter((record) => record.txnId === failed.id)).toHaveLength(1);
    // Sent, it is no longer kept: a further start does not bring it back as unsent.
    again.chat.stop();
    const third = await start(hs, alice, [room], { unsent });
    await eventually(() => third.seen.list(room).find((m) => m.text === "keep me"), "the sent message");
    expect(third.seen.list(room).filter((m) => m.failed)).toEqual([]);
  });
});
