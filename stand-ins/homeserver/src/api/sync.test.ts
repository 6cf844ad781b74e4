// /sync over plain HTTP: initial and incremental responses, long-polls, limited timelines, to-device
// delivery, device lists, key counts, account data, receipts and memberships.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startHomeserver, type Homeserver } from "../server";
import { api, login, register, REGISTRATION_TOKEN, type ApiResult, type Credentials } from "../testing/api";
import { signedDeviceKeys } from "../testing/keys";

let hs: Homeserver;
let alice: Credentials;
let bob: Credentials;

beforeAll(async () => {
  hs = await startHomeserver({ registrationToken: REGISTRATION_TOKEN });
  alice = await register(hs, "alice");
  bob = await register(hs, "bob");
});

afterAll(() => hs?.close());

function sync(who: Credentials, since?: string, query = ""): Promise<ApiResult> {
  const params = new URLSearchParams(query);
  if (since) params.set("since", since);
  return api(hs, who.accessToken, "GET", `/sync?${params}`);
}

async function sharedRoom(): Promise<string> {
  const roomId = (await api(hs, alice.accessToken, "POST", "/createRoom", { invite: [bob.userId] })).json.room_id;
  await api(hs, bob.accessToken, "POST", `/rooms/${roomId}/join`, {});
  return roomId;
}

let txn = 0;
const send = (who: Credentials, roomId: string, body: string): Promise<ApiResult> =>
  api(hs, who.accessToken, "PUT", `/rooms/${roomId}/send/m.room.message/t${++txn}`, { msgtype: "m.text", body });

describe("sync", () => {
  it("gives full state and the newest events first, then only what changed", async () => {
    const roomId = await sharedRoom();
    await send(alice, roomId, "one");
    const initial = await sync(bob);
    const room = initial.json.rooms.join[roomId];
    const stateTypes = room.state.events.map((e: { type: string }) => e.type);
    const timelineTypes = room.timeline.events.map((e: { type: string }) => e.type);
    for (const type of ["m.room.create", "m.room.power_levels", "m.room.join_rules"]) {
      expect([...stateTypes, ...timelineTypes]).toContain(type);
    }
    expect(room.timeline.events.at(-1).content.body).toBe("one");
    expect(room.summary["m.joined_member_count"]).toBe(2);

    const quiet = await sync(bob, initial.json.next_batch);
    expect(quiet.json.rooms.join).toEqual({});
    await send(alice, roomId, "two");
    const next = await sync(bob, quiet.json.next_batch);
    expect(next.json.rooms.join[roomId].timeline).toMatchObject({ limited: false, events: [{ content: { body: "two" } }] });
    expect(next.json.rooms.join[roomId].state.events).toEqual([]);
  });

  it("holds a long-poll until something arrives", async () => {
    const roomId = await sharedRoom();
    const { next_batch } = (await sync(bob)).json;
    const started = Date.now();
    const waiting = sync(bob, next_batch, "timeout=20000");
    setTimeout(() => void send(alice, roomId, "wake up"), 200);
    const res = await waiting;
    expect(Date.now() - started).toBeLessThan(5000);
    expect(res.json.rooms.join[roomId].timeline.events[0].content.body).toBe("wake up");
  });

  it("returns an empty answer when a long-poll times out", async () => {
    const { next_batch } = (await sync(bob)).json;
    const started = Date.now();
    const res = await sync(bob, next_batch, "timeout=300");
    expect(Date.now() - started).toBeGreaterThanOrEqual(290);
    expect(res.json.rooms.join).toEqual({});
  });

  it("limits a timeline that overflows, with the state of the gap and a token to page back from", async () => {
    const roomId = await sharedRoom();
    const { next_batch } = (await sync(bob)).json;
    await send(alice, roomId, "gap 1");
    await api(hs, alice.accessToken, "PUT", `/rooms/${roomId}/state/m.room.name`, { name: "renamed in the gap" });
    for (const body of ["gap 2", "gap 3", "seen 1", "seen 2"]) await send(alice, roomId, body);
    const filter = JSON.stringify({ room: { timeline: { limit: 2 } } });
    const res = await sync(bob, next_batch, `filter=${encodeURIComponent(filter)}`);
    const room = res.json.rooms.join[roomId];
    expect(room.timeline.limited).toBe(true);
    expect(room.timeline.events.map((e: { content: { body: string } }) => e.content.body)).toEqual(["seen 1", "seen 2"]);
    expect(room.state.events).toMatchObject([{ type: "m.room.name", content: { name: "renamed in the gap" } }]);

    const back = await api(
      hs,
      bob.accessToken,
      "GET",
      `/rooms/${roomId}/messages?dir=b&limit=3&from=${room.timeline.prev_batch}`,
    );
    expect(back.json.chunk.map((e: { content: { body?: string; name?: string } }) => e.content.body ?? e.content.name)).toEqual([
      "gap 3",
      "gap 2",
      "renamed in the gap",
    ]);
    expect(back.json.end).toBeDefined();
  });

  it("keeps to-device messages until a later sync acknowledges them, at most 100 at a time", async () => {
    const first = await sync(bob);
    const messages = Object.fromEntries(Array.from({ length: 150 }, (_, i) => [i, i]));
    for (let i = 0; i < 150; i++) {
      await api(hs, alice.accessToken, "PUT", `/sendToDevice/m.test/td${i}`, {
        messages: { [bob.userId]: { [bob.deviceId]: { n: messages[i] } } },
      });
    }
    const batch1 = await sync(bob, first.json.next_batch);
    expect(batch1.json.to_device.events).toHaveLength(100);
    expect(batch1.json.to_device.events[0]).toEqual({ type: "m.test", sender: alice.userId, content: { n: 0 } });
    const again = await sync(bob, first.json.next_batch);
    expect(again.json.to_device.events[0].content).toEqual({ n: 0 });
    const batch2 = await sync(bob, batch1.json.next_batch);
    expect(batch2.json.to_device.events.map((e: { content: { n: number } }) => e.content.n)).toEqual(
      Array.from({ length: 50 }, (_, i) => 100 + i),
    );
    const done = await sync(bob, batch2.json.next_batch);
    expect(done.json.to_device.events).toEqual([]);
  });

  it("sends a message's transaction id back to the sending device only", async () => {
    const roomId = await sharedRoom();
    const aliceOther = await login(hs, alice, "OTHER");
    const since = {
      sender: (await sync(alice)).json.next_batch,
      other: (await sync(aliceOther)).json.next_batch,
      bob: (await sync(bob)).json.next_batch,
    };
    await api(hs, alice.accessToken, "PUT", `/rooms/${roomId}/send/m.room.message/mine-1`, { msgtype: "m.text", body: "x" });
    const unsignedOf = async (who: Credentials, token: string): Promise<Record<string, unknown>> =>
      (await sync(who, token)).json.rooms.join[roomId].timeline.events[0].unsigned;
    expect((await unsignedOf(alice, since.sender)).transaction_id).toBe("mine-1");
    expect((await unsignedOf(aliceOther, since.other)).transaction_id).toBeUndefined();
    expect((await unsignedOf(bob, since.bob)).transaction_id).toBeUndefined();
  });

  it("reports whose devices changed and who no longer shares a room", async () => {
    const carol = await register(hs, "carol");
    const { next_batch: start } = (await sync(alice)).json;
    const roomId = (await api(hs, alice.accessToken, "POST", "/createRoom", { invite: [carol.userId] })).json.room_id;
    await api(hs, carol.accessToken, "POST", `/rooms/${roomId}/join`, {});
    const joined = await sync(alice, start);
    expect(joined.json.device_lists.changed).toContain(carol.userId);

    await api(hs, carol.accessToken, "POST", "/keys/upload", { device_keys: signedDeviceKeys(carol.userId, carol.deviceId) });
    const uploaded = await sync(alice, joined.json.next_batch);
    expect(uploaded.json.device_lists.changed).toEqual([carol.userId]);

    await api(hs, carol.accessToken, "POST", `/rooms/${roomId}/leave`, {});
    const left = await sync(alice, uploaded.json.next_batch);
    expect(left.json.device_lists).toEqual({ changed: [], left: [carol.userId] });
  });

  it("counts one-time keys and unused fallback keys, which a claim uses up", async () => {
    const dave = await register(hs, "dave");
    await api(hs, dave.accessToken, "POST", "/keys/upload", {
      one_time_keys: { "signed_curve25519:a": { key: "a" }, "signed_curve25519:b": { key: "b" } },
      fallback_keys: { "signed_curve25519:f": { key: "f", fallback: true } },
    });
    const before = await sync(dave);
    expect(before.json.device_one_time_keys_count).toEqual({ signed_curve25519: 2 });
    expect(before.json.device_unused_fallback_key_types).toEqual(["signed_curve25519"]);
    const claim = { one_time_keys: { [dave.userId]: { [dave.deviceId]: "signed_curve25519" } } };
    const claimed = [];
    for (let i = 0; i < 3; i++) {
      const res = await api(hs, alice.accessToken, "POST", "/keys/claim", claim);
      claimed.push(Object.keys(res.json.one_time_keys[dave.userId][dave.deviceId])[0]);
    }
    expect(claimed).toEqual(["signed_curve25519:a", "signed_curve25519:b", "signed_curve25519:f"]);
    const after = await sync(dave, before.json.next_batch);
    expect(after.json.device_one_time_keys_count).toEqual({ signed_curve25519: 0 });
    expect(after.json.device_unused_fallback_key_types).toEqual([]);
  });

  it("wakes a waiting sync with account data that is already stored", async () => {
    const { next_batch } = (await sync(bob)).json;
    const waiting = sync(bob, next_batch, "timeout=20000");
    await api(hs, bob.accessToken, "PUT", `/user/${bob.userId}/account_data/m.test.setting`, { on: true });
    const res = await waiting;
    expect(res.json.account_data.events).toEqual([{ type: "m.test.setting", content: { on: true } }]);
    const read = await api(hs, bob.accessToken, "GET", `/user/${bob.userId}/account_data/m.test.setting`);
    expect(read.json).toEqual({ on: true });
  });

  it("shares read receipts with the room and private ones with their owner alone", async () => {
    const roomId = await sharedRoom();
    const { event_id: eventId } = (await send(alice, roomId, "receipt target")).json;
    const since = { alice: (await sync(alice)).json.next_batch, bob: (await sync(bob)).json.next_batch };
    await api(hs, bob.accessToken, "POST", `/rooms/${roomId}/receipt/m.read/${encodeURIComponent(eventId)}`, {});
    await api(hs, bob.accessToken, "POST", `/rooms/${roomId}/receipt/m.read.private/${encodeURIComponent(eventId)}`, {});
    const receiptsOf = async (who: Credentials, token: string): Promise<Record<string, unknown>> =>
      (await sync(who, token)).json.rooms.join[roomId].ephemeral.events.find((e: { type: string }) => e.type === "m.receipt")
        .content[eventId];
    expect(Object.keys(await receiptsOf(alice, since.alice))).toEqual(["m.read"]);
    expect(Object.keys(await receiptsOf(bob, since.bob)).sort()).toEqual(["m.read", "m.read.private"]);
  });

  it("shows an invite with its stripped state, then the joined room, then the room left", async () => {
    const erin = await register(hs, "erin");
    const { next_batch: start } = (await sync(erin)).json;
    const roomId = (
      await api(hs, alice.accessToken, "POST", "/createRoom", {
        invite: [erin.userId],
        is_direct: true,
        initial_state: [{ type: "m.room.encryption", content: { algorithm: "m.megolm.v1.aes-sha2" } }],
      })
    ).json.room_id;
    const invited = await sync(erin, start);
    const strippedTypes = invited.json.rooms.invite[roomId].invite_state.events.map((e: { type: string }) => e.type);
    expect(strippedTypes).toEqual(
      expect.arrayContaining(["m.room.create", "m.room.join_rules", "m.room.encryption", "m.room.member"]),
    );
    const invite = invited.json.rooms.invite[roomId].invite_state.events.at(-1);
    expect(invite).toMatchObject({
      state_key: erin.userId,
      sender: alice.userId,
      content: { membership: "invite", is_direct: true },
    });

    await api(hs, erin.accessToken, "POST", `/join/${encodeURIComponent(roomId)}`, {});
    const joined = await sync(erin, invited.json.next_batch);
    const joinedRoom = joined.json.rooms.join[roomId];
    const everything = [...joinedRoom.state.events, ...joinedRoom.timeline.events].map((e: { type: string }) => e.type);
    expect(everything).toEqual(expect.arrayContaining(["m.room.create", "m.room.encryption", "m.room.member"]));

    await api(hs, erin.accessToken, "POST", `/rooms/${roomId}/leave`, {});
    const left = await sync(erin, joined.json.next_batch);
    expect(left.json.rooms.leave[roomId].timeline.events.at(-1)).toMatchObject({
      type: "m.room.member",
      content: { membership: "leave" },
    });
    expect(left.json.rooms.join[roomId]).toBeUndefined();
  });
});
