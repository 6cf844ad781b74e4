// Two real SDK clients with Rust crypto chatting in an encrypted direct room, and a third reading history.
import { Direction, EventType, MsgType, ReceiptType, RelationType, type MatrixEvent } from "matrix-js-sdk";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { api, eventually, login } from "./testing/api";
import { SdkClient, startChatPair, type ChatPair } from "./testing/sdk";

let chat: ChatPair;

beforeAll(async () => {
  chat = await startChatPair();
});

afterAll(() => chat?.close());

describe("an encrypted direct room between two clients", () => {
  let hello: MatrixEvent;

  it("carries messages both ways, encrypted on the server", async () => {
    await chat.alice.client.sendTextMessage(chat.roomId, "hello bob");
    hello = await chat.bob.waitForText(chat.roomId, "hello bob");
    expect(hello.isEncrypted()).toBe(true);
    await chat.bob.client.sendTextMessage(chat.roomId, "hi alice");
    await chat.alice.waitForText(chat.roomId, "hi alice");
    const stored = chat.hs.hooks.roomEvents(chat.roomId)!.filter((e) => e.event.type === "m.room.encrypted");
    expect(stored).toHaveLength(2);
    expect(JSON.stringify(stored)).not.toMatch(/hello bob|hi alice/);
  });

  it("delivers a reply, a reaction and an edit with their relations", async () => {
    await chat.bob.client.sendMessage(chat.roomId, {
      msgtype: MsgType.Text,
      body: "a reply",
      "m.relates_to": { "m.in_reply_to": { event_id: hello.getId()! } },
    });
    const reply = await chat.alice.waitForText(chat.roomId, "a reply");
    expect(reply.replyEventId).toBe(hello.getId());

    await chat.bob.client.sendEvent(chat.roomId, EventType.Reaction, {
      "m.relates_to": { rel_type: RelationType.Annotation, event_id: hello.getId()!, key: "👍" },
    });
    const reaction = await chat.alice.waitForEvent(chat.roomId, (e) => e.getType() === "m.reaction", "the reaction");
    expect(reaction.getRelation()).toMatchObject({ event_id: hello.getId(), key: "👍" });

    const original = await chat.alice.waitForEvent(chat.roomId, (e) => e.getId() === hello.getId(), "alice's own message");
    await chat.alice.client.sendMessage(chat.roomId, {
      msgtype: MsgType.Text,
      body: "* hello again",
      "m.new_content": { msgtype: MsgType.Text, body: "hello again" },
      "m.relates_to": { rel_type: RelationType.Replace, event_id: original.getId()! },
    });
    const edit = await chat.bob.waitForEvent(
      chat.roomId,
      (e) => e.getContent()["m.new_content"]?.body === "hello again",
      "the edit",
    );
    expect(edit.getRelation()).toMatchObject({ rel_type: "m.replace", event_id: hello.getId() });
  });

  it("redacts a message: its content goes, the redaction says why it went", async () => {
    const { event_id: doomed } = await chat.alice.client.sendTextMessage(chat.roomId, "oops");
    await chat.bob.waitForText(chat.roomId, "oops");
    const { event_id: redactionId } = await chat.alice.client.redactEvent(chat.roomId, doomed);
    const atBob = await chat.bob.waitForEvent(chat.roomId, (e) => e.getId() === doomed && e.isRedacted(), "the redaction");
    expect(atBob.getContent()).toEqual({});
    const stored = chat.hs.hooks.roomEvents(chat.roomId)!.find((e) => e.event.event_id === doomed)!;
    expect(stored).toMatchObject({ redactedBy: redactionId, event: { content: {} } });
    const fetched = await api(
      chat.hs,
      chat.bobCreds.accessToken,
      "GET",
      `/rooms/${chat.roomId}/event/${encodeURIComponent(doomed)}`,
    );
    expect(fetched.json.unsigned.redacted_because).toMatchObject({ event_id: redactionId, redacts: doomed });
  });

  it("shows a read receipt to the sender", async () => {
    const { event_id: eventId } = await chat.alice.client.sendTextMessage(chat.roomId, "read me");
    const atBob = await chat.bob.waitForText(chat.roomId, "read me");
    await chat.bob.client.sendReadReceipt(atBob, ReceiptType.Read);
    await eventually(
      () => chat.alice.client.getRoom(chat.roomId)!.hasUserReadEvent(chat.bobCreds.userId, eventId),
      "the receipt",
    );
  });

  it("shows typing, and its end when the notice expires", async () => {
    const bobTyping = (): boolean | undefined => chat.alice.client.getRoom(chat.roomId)!.getMember(chat.bobCreds.userId)?.typing;
    await chat.bob.client.sendTyping(chat.roomId, true, 6000);
    await eventually(() => bobTyping() === true, "bob typing");
    await chat.bob.client.sendTyping(chat.roomId, false, 0);
    await eventually(() => bobTyping() === false, "bob stopped typing");
    // No further call: the server ends the notice when its time-out passes and tells the room.
    await chat.bob.client.sendTyping(chat.roomId, true, 300);
    await eventually(() => bobTyping() === true, "bob typing again");
    await eventually(() => bobTyping() === false, "the notice expiring", 5000);
  });
});

describe("history", () => {
  it("backfills page by page to the room's creation, where pagination ends", async () => {
    const created = await api(chat.hs, chat.aliceCreds.accessToken, "POST", "/createRoom", { invite: [chat.bobCreds.userId] });
    const historyRoom = created.json.room_id as string;
    await api(chat.hs, chat.bobCreds.accessToken, "POST", `/rooms/${historyRoom}/join`, {});
    for (let i = 0; i < 75; i++) {
      await api(chat.hs, chat.aliceCreds.accessToken, "PUT", `/rooms/${historyRoom}/send/m.room.message/h${i}`, {
        msgtype: MsgType.Text,
        body: `message ${i}`,
      });
    }
    const reader = await SdkClient.start(chat.hs, await login(chat.hs, chat.bobCreds, "READER"));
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
