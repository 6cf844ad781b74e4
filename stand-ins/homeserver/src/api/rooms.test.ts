// Rooms over plain HTTP: creation, membership, permissions, idempotent sends, redaction, history and members.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startHomeserver, type Homeserver } from "../server";
import { api, login, register, REGISTRATION_TOKEN, type ApiResult, type Credentials } from "../testing/api";

let hs: Homeserver;
let alice: Credentials;
let bob: Credentials;
let eve: Credentials;

beforeAll(async () => {
  hs = await startHomeserver({ registrationToken: REGISTRATION_TOKEN });
  [alice, bob, eve] = await Promise.all([register(hs, "alice"), register(hs, "bob"), register(hs, "eve")]);
});

afterAll(() => hs?.close());

async function room(body: Record<string, unknown> = { invite: [bob.userId] }, join = true): Promise<string> {
  const roomId = (await api(hs, alice.accessToken, "POST", "/createRoom", body)).json.room_id as string;
  if (join) await api(hs, bob.accessToken, "POST", `/rooms/${roomId}/join`, {});
  return roomId;
}

let txn = 0;
function send(who: Credentials, roomId: string, content: Record<string, unknown>, txnId = `t${++txn}`): Promise<ApiResult> {
  return api(hs, who.accessToken, "PUT", `/rooms/${roomId}/send/m.room.message/${txnId}`, content);
}

/** The message bodies a user sees when paging back through the whole room, newest first. */
async function visibleBodies(who: Credentials, roomId: string): Promise<string[]> {
  const res = await api(hs, who.accessToken, "GET", `/rooms/${roomId}/messages?dir=b&limit=100`);
  return res.json.chunk.map((e: { content: { body?: string } }) => e.content.body).filter(Boolean);
}

describe("creating and joining rooms", () => {
  it("makes a direct trusted room: invite marked direct, invitee as admin, name and initial state", async () => {
    const roomId = await room(
      {
        preset: "trusted_private_chat",
        is_direct: true,
        invite: [bob.userId],
        name: "alice and bob",
        initial_state: [{ type: "m.room.encryption", content: { algorithm: "m.megolm.v1.aes-sha2" } }],
      },
      false,
    );
    const events = hs.hooks.roomEvents(roomId)!.map((e) => e.event);
    expect(events.map((e) => e.type)).toEqual([
      "m.room.create",
      "m.room.member",
      "m.room.power_levels",
      "m.room.join_rules",
      "m.room.history_visibility",
      "m.room.guest_access",
      "m.room.encryption",
      "m.room.name",
      "m.room.member",
    ]);
    expect(events[2]!.content.users).toEqual({ [alice.userId]: 100, [bob.userId]: 100 });
    expect(events.at(-1)).toMatchObject({ state_key: bob.userId, content: { membership: "invite", is_direct: true } });
    expect(events[3]!.content.join_rule).toBe("invite");
  });

  it("lets the invited join and keeps everyone else out of a private room", async () => {
    const roomId = await room({ invite: [bob.userId] }, false);
    expect(await api(hs, eve.accessToken, "POST", `/join/${encodeURIComponent(roomId)}`, {})).toMatchObject({
      status: 403,
      json: { errcode: "M_FORBIDDEN" },
    });
    expect((await api(hs, bob.accessToken, "POST", `/join/${encodeURIComponent(roomId)}`, {})).json.room_id).toBe(roomId);
    // Joining again changes nothing.
    const count = hs.hooks.roomEvents(roomId)!.length;
    await api(hs, bob.accessToken, "POST", `/rooms/${roomId}/join`, {});
    expect(hs.hooks.roomEvents(roomId)!.length).toBe(count);
    const publicRoom = await room({ preset: "public_chat" }, false);
    expect((await api(hs, eve.accessToken, "POST", `/rooms/${publicRoom}/join`, {})).status).toBe(200);
  });

  it.each([
    ["an unknown room", () => "/join/!nowhere:localhost", 404, "M_NOT_FOUND"],
    ["a room alias", () => "/join/%23alias:localhost", 404, "M_NOT_FOUND"],
    ["something that is no room id", () => "/join/nothing", 400, "M_INVALID_PARAM"],
  ])("refuses to join %s", async (_what, path, status, errcode) => {
    expect(await api(hs, eve.accessToken, "POST", path(), {})).toMatchObject({ status, json: { errcode } });
  });

  it("invites only as a member, only people who exist and not those already in", async () => {
    const roomId = await room();
    const invite = (who: Credentials, userId: string): Promise<ApiResult> =>
      api(hs, who.accessToken, "POST", `/rooms/${roomId}/invite`, { user_id: userId });
    expect((await invite(eve, alice.userId)).json.errcode).toBe("M_FORBIDDEN");
    expect((await invite(alice, "@ghost:localhost")).json.errcode).toBe("M_NOT_FOUND");
    expect((await invite(alice, bob.userId)).json.errcode).toBe("M_FORBIDDEN");
    expect((await invite(alice, eve.userId)).status).toBe(200);
    expect((await invite(alice, eve.userId)).status).toBe(200);
  });
});

describe("sending", () => {
  it("stores a message once per device and transaction id", async () => {
    const roomId = await room();
    const first = await send(alice, roomId, { msgtype: "m.text", body: "once" }, "same");
    const repeat = await send(alice, roomId, { msgtype: "m.text", body: "once" }, "same");
    expect(repeat.json.event_id).toBe(first.json.event_id);
    const otherDevice = await login(hs, alice, "OTHER");
    const fromOther = await send(otherDevice, roomId, { msgtype: "m.text", body: "once" }, "same");
    expect(fromOther.json.event_id).not.toBe(first.json.event_id);
    const bodies = hs.hooks.roomEvents(roomId)!.filter((e) => e.event.content.body === "once");
    expect(bodies.map((e) => e.txnId)).toEqual(["same", "same"]);
  });

  it("refuses non-members, state changes beyond one's power level and oversized events", async () => {
    const roomId = await room();
    expect((await send(eve, roomId, { body: "let me in" })).json.errcode).toBe("M_FORBIDDEN");
    const encryption = await api(hs, bob.accessToken, "PUT", `/rooms/${roomId}/state/m.room.encryption/`, { algorithm: "x" });
    expect(encryption).toMatchObject({ status: 403, json: { errcode: "M_FORBIDDEN" } });
    const someoneElse = await api(hs, alice.accessToken, "PUT", `/rooms/${roomId}/state/m.room.member/${bob.userId}`, {
      membership: "leave",
    });
    expect(someoneElse.json.errcode).toBe("M_FORBIDDEN");
    const huge = await send(alice, roomId, { body: "x".repeat(70_000) });
    expect(huge).toMatchObject({ status: 413, json: { errcode: "M_TOO_LARGE" } });
  });

  it("sets and reads state, with or without the trailing state key", async () => {
    const roomId = await room();
    await api(hs, alice.accessToken, "PUT", `/rooms/${roomId}/state/m.room.topic`, { topic: "first" });
    await api(hs, alice.accessToken, "PUT", `/rooms/${roomId}/state/m.room.topic/`, { topic: "second" });
    expect((await api(hs, bob.accessToken, "GET", `/rooms/${roomId}/state/m.room.topic`)).json).toEqual({ topic: "second" });
    expect((await api(hs, bob.accessToken, "GET", `/rooms/${roomId}/state/m.room.avatar`)).json.errcode).toBe("M_NOT_FOUND");
  });
});

describe("redaction", () => {
  it("strips the content but what the event type keeps, and records why", async () => {
    const roomId = await room();
    const message = (await send(alice, roomId, { msgtype: "m.text", body: "secret" })).json.event_id;
    const redaction = await api(hs, alice.accessToken, "PUT", `/rooms/${roomId}/redact/${encodeURIComponent(message)}/r1`, {
      reason: "typo",
    });
    const fetched = await api(hs, bob.accessToken, "GET", `/rooms/${roomId}/event/${encodeURIComponent(message)}`);
    expect(fetched.json.content).toEqual({});
    expect(fetched.json.unsigned.redacted_because).toMatchObject({
      event_id: redaction.json.event_id,
      type: "m.room.redaction",
      redacts: message,
      content: { reason: "typo" },
    });
    const bobJoin = hs.hooks
      .roomEvents(roomId)!
      .find((e) => e.event.state_key === bob.userId && e.event.content.membership === "join")!.event.event_id;
    await api(hs, bob.accessToken, "PUT", `/rooms/${roomId}/redact/${encodeURIComponent(bobJoin)}/r2`, {});
    const member = await api(hs, alice.accessToken, "GET", `/rooms/${roomId}/event/${encodeURIComponent(bobJoin)}`);
    expect(member.json.content).toEqual({ membership: "join" });
  });

  it("lets only the sender or a moderator redact, and only known events", async () => {
    const roomId = await room();
    const mine = (await send(alice, roomId, { body: "alice's" })).json.event_id;
    const bobs = (await send(bob, roomId, { body: "bob's" })).json.event_id;
    const redact = (who: Credentials, eventId: string, t: string): Promise<ApiResult> =>
      api(hs, who.accessToken, "PUT", `/rooms/${roomId}/redact/${encodeURIComponent(eventId)}/${t}`, {});
    expect((await redact(bob, mine, "x1")).json.errcode).toBe("M_FORBIDDEN");
    expect((await redact(alice, bobs, "x2")).status).toBe(200);
    expect((await redact(alice, "$unknown", "x3")).json.errcode).toBe("M_NOT_FOUND");
  });
});

describe("history", () => {
  it("pages backwards to the creation, leaving out the end token there, and forwards again", async () => {
    const roomId = await room();
    for (let i = 0; i < 5; i++) await send(alice, roomId, { msgtype: "m.text", body: `m${i}` });
    const all = hs.hooks.roomEvents(roomId)!.map((e) => e.event.event_id);
    const page1 = await api(hs, bob.accessToken, "GET", `/rooms/${roomId}/messages?dir=b&limit=6`);
    expect(page1.json.chunk.map((e: { event_id: string }) => e.event_id)).toEqual(all.slice(-6).reverse());
    expect(page1.json.chunk[0].room_id).toBe(roomId);
    const page2 = await api(hs, bob.accessToken, "GET", `/rooms/${roomId}/messages?dir=b&limit=100&from=${page1.json.end}`);
    expect(page2.json.chunk.at(-1).type).toBe("m.room.create");
    expect(page2.json.end).toBeUndefined();
    const forwards = await api(hs, bob.accessToken, "GET", `/rooms/${roomId}/messages?dir=f&limit=100`);
    expect(forwards.json.chunk.map((e: { event_id: string }) => e.event_id)).toEqual(all);
    expect(forwards.json.end).toBeUndefined();
  });

  it("adds the senders' member events when lazy-loading members", async () => {
    const roomId = await room();
    await send(bob, roomId, { body: "from bob" });
    const filter = encodeURIComponent(JSON.stringify({ lazy_load_members: true }));
    const res = await api(hs, alice.accessToken, "GET", `/rooms/${roomId}/messages?dir=b&limit=1&filter=${filter}`);
    expect(res.json.state).toMatchObject([{ type: "m.room.member", state_key: bob.userId }]);
  });

  it("hides what came before a late member joined when history is visible to joined members only", async () => {
    const visibility = { type: "m.room.history_visibility", content: { history_visibility: "joined" } };
    const roomId = await room({ invite: [bob.userId], initial_state: [visibility] }, false);
    const before = (await send(alice, roomId, { body: "before bob" })).json.event_id;
    await api(hs, bob.accessToken, "POST", `/rooms/${roomId}/join`, {});
    await send(alice, roomId, { body: "after bob" });
    const bodies = await visibleBodies(bob, roomId);
    expect(bodies).toEqual(["after bob"]);
    expect((await api(hs, bob.accessToken, "GET", `/rooms/${roomId}/event/${encodeURIComponent(before)}`)).status).toBe(404);
  });

  it("shows a member who left the history and state up to their leaving, and nothing to strangers or invitees", async () => {
    const roomId = await room();
    const topic = (text: string): Promise<ApiResult> =>
      api(hs, alice.accessToken, "PUT", `/rooms/${roomId}/state/m.room.topic`, { topic: text });
    await topic("while bob is here");
    await send(alice, roomId, { body: "while bob is here" });
    await api(hs, bob.accessToken, "POST", `/rooms/${roomId}/leave`, {});
    await send(alice, roomId, { body: "after bob left" });
    await topic("after bob left");
    const bodies = await visibleBodies(bob, roomId);
    expect(bodies).toEqual(["while bob is here"]);
    expect((await api(hs, bob.accessToken, "GET", `/rooms/${roomId}/state/m.room.topic`)).json).toEqual({
      topic: "while bob is here",
    });
    expect((await api(hs, eve.accessToken, "GET", `/rooms/${roomId}/messages`)).json.errcode).toBe("M_FORBIDDEN");
    await api(hs, alice.accessToken, "POST", `/rooms/${roomId}/invite`, { user_id: eve.userId });
    expect((await api(hs, eve.accessToken, "GET", `/rooms/${roomId}/messages`)).json.errcode).toBe("M_FORBIDDEN");
  });

  it("lists members now and as they were at an earlier point", async () => {
    const roomId = await room({ invite: [bob.userId] }, false);
    const beforeJoin = (await api(hs, alice.accessToken, "GET", "/sync")).json.next_batch;
    await api(hs, bob.accessToken, "POST", `/rooms/${roomId}/join`, {});
    type Member = { state_key: string; content: { membership: string } };
    const membership = (res: ApiResult): Record<string, string> =>
      Object.fromEntries(res.json.chunk.map((e: Member) => [e.state_key, e.content.membership]));
    const now = await api(hs, alice.accessToken, "GET", `/rooms/${roomId}/members`);
    expect(membership(now)).toEqual({ [alice.userId]: "join", [bob.userId]: "join" });
    const then = await api(hs, alice.accessToken, "GET", `/rooms/${roomId}/members?at=${beforeJoin}`);
    expect(membership(then)).toEqual({ [alice.userId]: "join", [bob.userId]: "invite" });
    const joinedOnly = await api(hs, alice.accessToken, "GET", `/rooms/${roomId}/members?at=${beforeJoin}&membership=join`);
    expect(Object.keys(membership(joinedOnly))).toEqual([alice.userId]);
  });
});
