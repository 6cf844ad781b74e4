// Two real SDK clients with Rust crypto chatting in an encrypted direct room, and a third reading history.
import { Direction, EventType, MsgType, ReceiptType, RelationType, type MatrixEvent } from "matrix-js-sdk";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startHomeserver, type Homeserver } from "./server";
import { api, directRoom, eventually, login, register, REGISTRATION_TOKEN, type Credentials } from "./testing/api";
import { SdkClient } from "./testing/sdk";

let hs: Homeserver;
let aliceCreds: Credentials;
let bobCreds: Credentials;
let alice: SdkClient;
let bob: SdkClient;
let roomId: string;

async function hasDeviceKeys(by: Credentials, of: Credentials): Promise<boolean> {
  const res = await api(hs, by.accessToken, "POST", "/keys/query", { device_keys: { [of.userId]: [] } });
  return res.json.device_keys?.[of.userId]?.[of.deviceId] !== undefined;
}

beforeAll(async () => {
  hs = await startHomeserver({ registrationToken: REGISTRATION_TOKEN });
  aliceCreds = await register(hs, "alice");
  bobCreds = await register(hs, "bob");
  roomId = await directRoom(hs, aliceCreds, bobCreds);
  [alice, bob] = await Promise.all([SdkClient.start(hs, aliceCreds), SdkClient.start(hs, bobCreds)]);
  // The first encrypted message needs both devices' keys on the server.
  await eventually(
    async () => (await hasDeviceKeys(aliceCreds, bobCreds)) && (await hasDeviceKeys(bobCreds, aliceCreds)),
    "both devices' keys",
  );
});

afterAll(async () => {
  await Promise.all([alice?.stop(), bob?.stop()]);
  await hs?.close();
});

describe("an encrypted direct room between two clients", () => {
  let hello: MatrixEvent;

  it("carries messages both ways, encrypted on the server", async () => {
    await alice.client.sendTextMessage(roomId, "hello bob");
    hello = await bob.waitForText(roomId, "hello bob");
    expect(hello.isEncrypted()).toBe(true);
    await bob.client.sendTextMessage(roomId, "hi alice");
    await alice.waitForText(roomId, "hi alice");
    const stored = hs.hooks.roomEvents(roomId)!.filter((e) => e.event.type === "m.room.encrypted");
    expect(stored).toHaveLength(2);
    expect(JSON.stringify(stored)).not.toMatch(/hello bob|hi alice/);
  });

  it("delivers a reply, a reaction and an edit with their relations", async () => {
    await bob.client.sendMessage(roomId, {
      msgtype: MsgType.Text,
      body: "a reply",
      "m.relates_to": { "m.in_reply_to": { event_id: hello.getId()! } },
    });
    const reply = await alice.waitForText(roomId, "a reply");
    expect(reply.replyEventId).toBe(hello.getId());

    await bob.client.sendEvent(roomId, EventType.Reaction, {
      "m.relates_to": { rel_type: RelationType.Annotation, event_id: hello.getId()!, key: "👍" },
    });
    const reaction = await alice.waitForEvent(roomId, (e) => e.getType() === "m.reaction", "the reaction");
    expect(reaction.getRelation()).toMatchObject({ event_id: hello.getId(), key: "👍" });

    const original = await alice.waitForEvent(roomId, (e) => e.getId() === hello.getId(), "alice's own message");
    await alice.client.sendMessage(roomId, {
      msgtype: MsgType.Text,
      body: "* hello again",
      "m.new_content": { msgtype: MsgType.Text, body: "hello again" },
      "m.relates_to": { rel_type: RelationType.Replace, event_id: original.getId()! },
    });
    const edit = await bob.waitForEvent(
      roomId,
      (e) => e.getContent()["m.new_content"]?.body === "hello again",
      "the edit",
    );
    expect(edit.getRelation()).toMatchObject({ rel_type: "m.replace", event_id: hello.getId() });
  });

  it("redacts a message: its content goes, the redaction says why it went", async () => {
    const { event_id: doomed } = await alice.client.sendTextMessage(roomId, "oops");
    await bob.waitForText(roomId, "oops");
    const { event_id: redactionId } = await alice.client.redactEvent(roomId, doomed);
    const atBob = await bob.waitForEvent(roomId, (e) => e.getId() === doomed && e.isRedacted(), "the redaction");
    expect(atBob.getContent()).toEqual({});
    const stored = hs.hooks.roomEvents(roomId)!.find((e) => e.event.event_id === doomed)!;
    expect(stored).toMatchObject({ redactedBy: redactionId, event: { content: {} } });
    const fetched = await api(hs, bobCreds.accessToken, "GET", `/rooms/${roomId}/event/${encodeURIComponent(doomed)}`);
    expect(fetched.json.unsigned.redacted_because).toMatchObject({ event_id: redactionId, redacts: doomed });
  });

  it("shows a read receipt to the sender", async () => {
    const { event_id: eventId } = await alice.client.sendTextMessage(roomId, "read me");
    const atBob = await bob.waitForText(roomId, "read me");
    await bob.client.sendReadReceipt(atBob, ReceiptType.Read);
    await eventually(() => alice.client.getRoom(roomId)!.hasUserReadEvent(bobCreds.userId, eventId), "the receipt");
  });

  it("shows typing, and its end when the notice expires", async () => {
    const bobTyping = (): boolean | undefined => alice.client.getRoom(roomId)!.getMember(bobCreds.userId)?.typing;
    await bob.client.sendTyping(roomId, true, 6000);
    await eventually(() => bobTyping() === true, "bob typing");
    await bob.client.sendTyping(roomId, false, 0);
    await eventually(() => bobTyping() === false, "bob stopped typing");
    // No further call: the server ends the notice when its time-out passes and tells the room.
    await bob.client.sendTyping(roomId, true, 300);
    await eventually(() => bobTyping() === true, "bob typing again");
    await eventually(() => bobTyping() === false, "the notice expiring", 5000);
  });
});

describe("history", () => {
  it("backfills page by page to the room's creation, where pagination ends", async () => {
    const created = await api(hs, aliceCreds.accessToken, "POST", "/createRoom", { invite: [bobCreds.userId] });
    const historyRoom = created.json.room_id as string;
    await api(hs, bobCreds.accessToken, "POST", `/rooms/${historyRoom}/join`, {});
    for (let i = 0; i < 75; i++) {
      await api(hs, aliceCreds.accessToken, "PUT", `/rooms/${historyRoom}/send/m.room.message/h${i}`, {
        msgtype: MsgType.Text,
        body: `message ${i}`,
      });
    }
    const reader = await SdkClient.start(hs, await login(hs, bobCreds, "READER"));
    try {
      const timeline = reader.client.getRoom(historyRoom)!.getLiveTimeline();
      expect(reader.events(historyRoom).length).toBeLessThanOrEqual(30);
      let pages = 1;
      while (await reader.client.paginateEventTimeline(timeline, { backwards: true, limit: 30 })) pages++;
      expect(pages).toBe(2);
      const events = reader.events(historyRoom);
      expect(events[0]!.getType()).toBe("m.room.create");
      expect(timeline.getPaginationToken(Direction.Backward)).toBeNull();
      const bodies = events.filter((e) => e.getType() === "m.room.message").map((e) => e.getContent().body);
      expect(bodies).toEqual(Array.from({ length: 75 }, (_, i) => `message ${i}`));
    } finally {
      await reader.stop();
    }
  });
});
