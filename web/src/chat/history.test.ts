// History and the service's life against the homeserver: backfill, quotes of older messages, restarts,
// a crypto engine that does not start, a rejected access token, and stopping.
import "fake-indexeddb/auto";
import { resolveObjectURL } from "node:buffer";
import type { Homeserver } from "@ambrel/homeserver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  api,
  type Credentials,
  eventually,
  friendRoom,
  keysExchanged,
  login,
  type Person,
  registerPerson,
  startPerson,
  startTestHomeserver,
} from "../test/chatPeople";
import type { ChatMessage } from "./messages";
import { NO_ENCRYPTION, STILL_CONNECTING } from "./ready";

let hs: Homeserver;
let aliceAccount: Credentials;
let bobAccount: Credentials;
const people: Person[] = [];

const FETCH_EVENT = "GET /rooms/{roomId}/event/{eventId}";

async function start(account: Credentials, rooms: string[], options = {}): Promise<Person> {
  const person = await startPerson(hs, account, rooms, options);
  people.push(person);
  return person;
}

/** Sends an event straight through the client API, as another client of the friend's would. */
async function sendRaw(
  from: Credentials,
  roomId: string,
  content: Record<string, unknown>,
  type = "m.room.message",
): Promise<string> {
  const path = `/rooms/${encodeURIComponent(roomId)}/send/${type}/raw-${Math.random().toString(36).slice(2)}`;
  const sent = await api(hs, from.accessToken, "PUT", path, content);
  return sent.json.event_id as string;
}

/** Waits until the person's sync is waiting for news: none of theirs has come back for a while. */
async function syncWaiting(person: Person): Promise<void> {
  await eventually(() => {
    const last = hs.hooks.requests("GET /sync").findLast((r) => r.userId === person.account.userId);
    return last !== undefined && Date.now() - (last.at + last.durationMs) > 250;
  }, "a waiting sync");
}

function texts(list: ChatMessage[]): string[] {
  return list.map((message) => message.text);
}

beforeAll(async () => {
  hs = await startTestHomeserver();
  aliceAccount = await registerPerson(hs, "alice");
  bobAccount = await registerPerson(hs, "bob");
}, 30_000);

afterAll(async () => {
  for (const person of people) person.chat.stop();
  await hs?.close();
});

describe("history", { timeout: 30_000 }, () => {
  let room: string;
  const ids: string[] = [];

  beforeAll(async () => {
    room = await friendRoom(hs, aliceAccount, bobAccount, false);
    for (let i = 0; i < 70; i++) ids.push(await sendRaw(bobAccount, room, { msgtype: "m.text", body: `message ${i}` }));
  }, 30_000);

  it("loads the newest page first and older pages back to the room's creation, without alerts", async () => {
    const alice = await start(aliceAccount, [room]);
    const first = alice.seen.list(room);
    expect(first.length).toBeLessThanOrEqual(30);
    expect(first.at(-1)?.text).toBe("message 69");
    expect(alice.seen.unreadNow(room)).toBe(first.length);
    expect(alice.chat.canLoadMore(room)).toBe(true);

    let more = true;
    for (let page = 0; more && page < 10; page++) more = await alice.chat.loadMore(room);
    expect(more).toBe(false);
    expect(alice.chat.canLoadMore(room)).toBe(false);
    await eventually(() => alice.seen.list(room).length === 70, "the whole history");
    expect(texts(alice.seen.list(room))).toEqual(Array.from({ length: 70 }, (_, i) => `message ${i}`));
    const pages = hs.hooks.requests("GET /rooms/{roomId}/messages").length;
    expect(await alice.chat.loadMore(room)).toBe(false);
    expect(hs.hooks.requests("GET /rooms/{roomId}/messages").length).toBe(pages);
    expect(alice.seen.incomings).toEqual([]);

    await sendRaw(bobAccount, room, { msgtype: "m.text", body: "live now" });
    await eventually(() => alice.seen.incomings.length === 1, "the live alert");
    expect(alice.seen.incomings[0].message.text).toBe("live now");
    alice.chat.stop();
  });

  it("quotes a message older than the loaded timeline after one fetch, and keeps the id alone when that fails", async () => {
    const quoted = ids[0];
    const unreachable = ids[1];
    await sendRaw(bobAccount, room, {
      msgtype: "m.text",
      body: "about the first one",
      "m.relates_to": { "m.in_reply_to": { event_id: quoted } },
    });
    await sendRaw(bobAccount, room, {
      msgtype: "m.text",
      body: "about the second one",
      "m.relates_to": { "m.in_reply_to": { event_id: unreachable } },
    });
    const escapedId = encodeURIComponent(unreachable).replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
    hs.hooks.failNext(new RegExp(`^GET .*/event/${escapedId}$`), { status: 500 });

    const alice = await start(aliceAccount, [room]);
    const reply = (text: string) => alice.seen.list(room).find((m) => m.text === text)?.reply;
    expect(alice.seen.lists.get(room)![0].find((m) => m.text === "about the first one")?.reply).toEqual({
      eventId: quoted,
    });
    await eventually(() => reply("about the first one")?.text === "message 0", "the fetched quote");
    expect(reply("about the first one")).toEqual({ eventId: quoted, own: false, text: "message 0" });

    // More lists come; the failed fetch is not tried again.
    await sendRaw(bobAccount, room, { msgtype: "m.text", body: "one more" });
    await eventually(() => alice.seen.find(room, "one more"), "one more");
    expect(reply("about the second one")).toEqual({ eventId: unreachable });
    // (An injected failure answers before the request is signed in, so it is recorded without a user.)
    const fetches = hs.hooks.requests(FETCH_EVENT);
    expect(fetches.filter((r) => r.path.includes(encodeURIComponent(quoted)))).toHaveLength(1);
    expect(fetches.filter((r) => r.path.includes(encodeURIComponent(unreachable)))).toHaveLength(1);
    alice.chat.stop();
  });

  it("keeps the id alone in the quote of an older message that can't be decrypted", async () => {
    const locked = await sendRaw(
      bobAccount,
      room,
      {
        algorithm: "m.megolm.v1.aes-sha2",
        sender_key: "c2VuZGVyIGtleSBvZiBubyBkZXZpY2U",
        session_id: "bm8gc3VjaCBzZXNzaW9u",
        device_id: "NOSUCHDEVICE",
        ciphertext: "bm90IGEgbWVnb2xtIG1lc3NhZ2U",
      },
      "m.room.encrypted",
    );
    for (let i = 0; i < 31; i++) await sendRaw(bobAccount, room, { msgtype: "m.text", body: `filler ${i}` });
    await sendRaw(bobAccount, room, {
      msgtype: "m.text",
      body: "about the locked one",
      "m.relates_to": { "m.in_reply_to": { event_id: locked } },
    });

    const alice = await start(aliceAccount, [room]);
    await eventually(
      () => hs.hooks.requests(FETCH_EVENT).some((r) => r.path.includes(encodeURIComponent(locked))),
      "the quote's fetch",
    );
    await sendRaw(bobAccount, room, { msgtype: "m.text", body: "after the fetch" });
    await eventually(() => alice.seen.find(room, "after the fetch"), "after the fetch");
    expect(alice.seen.list(room).find((m) => m.text === "about the locked one")?.reply).toEqual({ eventId: locked });
    alice.chat.stop();
  });
});

describe("an encrypted room across restarts", { timeout: 30_000 }, () => {
  it("decrypts earlier messages on a restarted device before listing them", async () => {
    const room = await friendRoom(hs, aliceAccount, bobAccount);
    const alice = await start(aliceAccount, [room]);
    const bob = await start(bobAccount, [room]);
    await keysExchanged(hs, aliceAccount, bobAccount);
    for (const text of ["before one", "before two", "before three"]) await alice.chat.send(room, text);
    await eventually(() => bob.seen.find(room, "before three"), "the messages at bob");
    bob.chat.markRead(room);
    await eventually(() => alice.seen.find(room, "before three")?.read, "bob's receipt");
    bob.chat.stop();

    const again = await start(bobAccount, [room]);
    await eventually(() => again.seen.find(room, "before one"), "the earlier messages decrypted");
    const list = again.seen.list(room).filter((m) => m.text.startsWith("before"));
    expect(list.map((m) => [m.kind, m.text])).toEqual([
      ["text", "before one"],
      ["text", "before two"],
      ["text", "before three"],
    ]);
    expect(again.seen.unreadNow(room)).toBe(0);
    // Nothing showed as undecryptable on the way: each message was listed once it had decrypted.
    expect(again.seen.everSeen(room, (m) => m.kind === "undecryptable")).toEqual([]);
    alice.chat.stop();
    again.chat.stop();
  });
});

describe("live alerts", { timeout: 30_000 }, () => {
  it("gives no tapback alert for one put on and taken off in the same sync batch", async () => {
    const room = await friendRoom(hs, aliceAccount, bobAccount, false);
    const alice = await start(aliceAccount, [room]);
    await alice.chat.send(room, "tap me");
    const target = await eventually(() => alice.seen.find(room, "tap me")?.eventId, "the sent message");
    const tapback = { "m.relates_to": { rel_type: "m.annotation", event_id: target, key: "👍" } };

    // Alice's next sync is held back, so that the tapback and its removal reach her in one batch.
    await syncWaiting(alice);
    hs.hooks.delay("GET /sync", 800, 1);
    await sendRaw(bobAccount, room, { msgtype: "m.text", body: "before the tapback" });
    await eventually(() => alice.seen.find(room, "before the tapback"), "the message before");
    const reaction = await sendRaw(bobAccount, room, tapback, "m.reaction");
    const redact = `/rooms/${encodeURIComponent(room)}/redact/${encodeURIComponent(reaction)}/undo`;
    await api(hs, bobAccount.accessToken, "PUT", redact, {});
    await sendRaw(bobAccount, room, { msgtype: "m.text", body: "after the tapback" });
    await eventually(() => alice.seen.find(room, "after the tapback"), "the message after");
    expect(alice.seen.reactions).toEqual([]);

    await sendRaw(bobAccount, room, tapback, "m.reaction");
    await eventually(() => alice.seen.reactions.length === 1, "the tapback that stayed");
    expect(alice.seen.reactions[0].reaction).toEqual({ key: "👍", message: { kind: "text", text: "tap me" } });
    alice.chat.stop();
  });

  it("alerts for a message that decrypts after the start only when it is at most 5 s older than the start", async () => {
    const room = await friendRoom(hs, aliceAccount, bobAccount);
    const bob = await start(bobAccount, [room]);
    const alice = await start(aliceAccount, [room]);
    await keysExchanged(hs, aliceAccount, bobAccount);
    alice.chat.stop();
    await bob.chat.send(room, "old news");
    await new Promise((resolve) => setTimeout(resolve, 5200));
    await bob.chat.send(room, "fresh news");

    const back = await start(aliceAccount, [room]);
    await eventually(() => back.seen.find(room, "old news") && back.seen.find(room, "fresh news"), "both decrypted");
    await eventually(() => back.seen.incomings.length > 0, "the alert");
    expect(back.seen.incomings.map((incoming) => incoming.message.text)).toEqual(["fresh news"]);
    bob.chat.stop();
    back.chat.stop();
  });
});

describe("without the crypto engine", { timeout: 30_000 }, () => {
  it("reports the failure once after three tries, keeps unencrypted chats working and refuses encrypted sends", async () => {
    const encrypted = await friendRoom(hs, aliceAccount, bobAccount);
    const plain = await friendRoom(hs, aliceAccount, bobAccount, false);
    const platformIndexedDB = globalThis.indexedDB;
    const started = Date.now();
    let carol: Person;
    try {
      Reflect.deleteProperty(globalThis, "indexedDB");
      carol = await start(await login(hs, aliceAccount, "NO-CRYPTO"), [encrypted, plain], { indexedDB: true });
    } finally {
      globalThis.indexedDB = platformIndexedDB;
    }
    expect(Date.now() - started).toBeGreaterThanOrEqual(600);
    expect(carol.seen.cryptos).toHaveLength(1);
    expect(carol.seen.cryptos[0].ok).toBe(false);
    expect(carol.seen.cryptos[0].reason).toBeTruthy();

    await expect(carol.chat.send(encrypted, "secret")).rejects.toThrow(NO_ENCRYPTION);
    await carol.chat.send(plain, "in the clear");
    await eventually(() => carol.seen.find(plain, "in the clear")?.eventId, "the unencrypted message");

    const bob = await start(bobAccount, [encrypted]);
    await bob.chat.send(encrypted, "can you read this?");
    const undecryptable = await eventually(
      () => carol.seen.list(encrypted).find((m) => m.kind === "undecryptable"),
      "the undecryptable message",
    );
    expect(undecryptable.text).toBe("Couldn't decrypt this message");
    carol.chat.stop();
    bob.chat.stop();
  });
});

describe("the service's life", { timeout: 30_000 }, () => {
  it("tells the store when the homeserver rejects the access token", async () => {
    const second = await login(hs, aliceAccount, "SECOND");
    const alice = await start(second, []);
    hs.hooks.revokeToken(second.accessToken);
    await eventually(() => alice.seen.loggedOuts > 0, "the logged-out notice");
    alice.chat.stop();
  });

  it("reports a room's encryption again when it changes", async () => {
    const room = await friendRoom(hs, aliceAccount, bobAccount, false);
    const alice = await start(aliceAccount, [room]);
    expect(alice.seen.encrypteds).toEqual([{ roomId: room, on: false }]);
    await api(hs, aliceAccount.accessToken, "PUT", `/rooms/${encodeURIComponent(room)}/state/m.room.encryption/`, {
      algorithm: "m.megolm.v1.aes-sha2",
    });
    await eventually(() => alice.seen.encrypteds.length === 2, "the change");
    expect(alice.seen.encrypteds[1]).toEqual({ roomId: room, on: true });
    expect(alice.chat.isRoomEncrypted(room)).toBe(true);
    alice.chat.stop();
  });

  it("stops: no more lists, sends refused, running uploads dropped with their local files", async () => {
    const room = await friendRoom(hs, aliceAccount, bobAccount, false);
    const alice = await start(aliceAccount, [room]);
    hs.hooks.delay("POST /_matrix/media/v3/upload", 300, 1);
    const upload = alice.chat.sendImage(room, new File([new Uint8Array(10)], "late.png", { type: "image/png" }), {
      name: "late.png",
    });
    const uploading = await eventually(
      () => alice.seen.list(room).find((m) => m.image?.name === "late.png"),
      "the uploading picture",
    );
    const sendsBefore = hs.hooks.requests("PUT /rooms/{roomId}/send/{eventType}/{txnId}").length;
    const listsBefore = alice.seen.lists.get(room)!.length;
    alice.chat.stop();
    expect(resolveObjectURL(uploading.image!.localUrl!)).toBeUndefined();
    expect(alice.chat.ready).toBe(false);
    await expect(alice.chat.send(room, "after the stop")).rejects.toThrow(STILL_CONNECTING);
    await expect(upload).resolves.toBeUndefined();
    await sendRaw(bobAccount, room, { msgtype: "m.text", body: "nobody listens" });
    await new Promise((resolve) => setTimeout(resolve, 300));
    expect(hs.hooks.requests("PUT /rooms/{roomId}/send/{eventType}/{txnId}").length).toBe(sendsBefore + 1);
    expect(alice.seen.lists.get(room)!.length).toBe(listsBefore);
  });
});
