// Provisioning against the homeserver stand-in, checked through the Matrix client-server API with
// the credentials the server handed out.

import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { ClientEvent, SyncState, createClient } from "matrix-js-sdk";
import { startHomeserver } from "@ambrel/homeserver";
import type { Homeserver } from "@ambrel/homeserver";
import type { ServerMsg } from "@ambrel/protocol";
import { startKsd } from "../server";
import type { RunningKsd } from "../server";
import { befriend, connect, devPerson } from "../test/harness";
import type { Person } from "../test/harness";

/** The SDK logs every request; here it says nothing. */
const quiet = { trace() {}, debug() {}, info() {}, warn() {}, error() {}, getChild: () => quiet };

const TOKEN = "homeserver-test-token";
let hs: Homeserver;
let ksd: RunningKsd;

beforeAll(async () => {
  hs = await startHomeserver({ registrationToken: TOKEN });
  ksd = await startKsd({ homeserverUrl: hs.url, registrationToken: TOKEN, dev: true, graceMs: 300 });
});
afterAll(async () => {
  await ksd.close();
  await hs.close();
});

async function matrix(p: Person, method: string, path: string, body?: unknown): Promise<Record<string, any>> {
  const res = await fetch(hs.url + path, {
    method,
    headers: { Authorization: `Bearer ${p.signIn.matrix.accessToken}`, ...(body ? { "Content-Type": "application/json" } : {}) },
    body: body ? JSON.stringify(body) : undefined,
  });
  const json = (await res.json()) as Record<string, any>;
  if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${JSON.stringify(json)}`);
  return json;
}

describe("provisioning on the homeserver stand-in", () => {
  it("issues credentials for the sign-in's own device", async () => {
    const ada = await devPerson(ksd, "ada");
    expect(ada.signIn.matrix.homeserver).toBe(hs.url);
    const whoami = await matrix(ada, "GET", "/_matrix/client/v3/account/whoami");
    expect(whoami).toMatchObject({ user_id: ada.signIn.matrix.userId, device_id: ada.deviceId });
  });

  it("gives two new friends one encrypted direct room that both have joined", async () => {
    const ada = await devPerson(ksd, "ada2");
    const bob = await devPerson(ksd, "bob2");
    await befriend(ada, bob);
    const live = await connect(ksd, ada);
    const roomId = (live.frames[0] as Extract<ServerMsg, { t: "hello" }>).friends[0]!.roomId!;
    live.stop();
    for (const p of [ada, bob]) {
      const sync = await matrix(p, "GET", "/_matrix/client/v3/sync?timeout=0");
      const joined = sync.rooms?.join?.[roomId];
      expect(joined).toBeDefined();
      const events: Array<{ type: string; state_key?: string; content: Record<string, unknown> }> = [
        ...(joined.state?.events ?? []),
        ...(joined.timeline?.events ?? []),
      ];
      expect(events.find((e) => e.type === "m.room.encryption")?.content).toMatchObject({ algorithm: "m.megolm.v1.aes-sha2" });
      const members = events.filter((e) => e.type === "m.room.member" && e.content.membership === "join").map((e) => e.state_key);
      expect([...new Set(members)].sort()).toEqual([ada.signIn.matrix.userId, bob.signIn.matrix.userId].sort());
    }
  });

  it("hands out credentials the real Matrix SDK syncs with, seeing the encrypted room of the friendship", async () => {
    const ada = await devPerson(ksd, "ada6");
    const bob = await devPerson(ksd, "bob6");
    const { friend } = await bob.api.acceptInvite(ada.signIn.user.inviteUrl.split("/i/")[1]!);
    const { homeserver, userId, accessToken, deviceId } = ada.signIn.matrix;
    const client = createClient({ baseUrl: homeserver, userId, accessToken, deviceId, logger: quiet });
    const ready = new Promise<void>((resolve) =>
      client.on(ClientEvent.Sync, (state) => {
        if (state === SyncState.Prepared) resolve();
      }),
    );
    await client.startClient({ initialSyncLimit: 5 });
    await ready;
    const room = client.getRoom(friend.roomId!)!;
    expect(room.hasEncryptionStateEvent()).toBe(true);
    expect(
      room
        .getJoinedMembers()
        .map((m) => m.userId)
        .sort(),
    ).toEqual([userId, bob.signIn.matrix.userId].sort());
    client.stopClient();
  });

  it("puts a blocked person on the blocker's ignore list, and takes them off again", async () => {
    const ada = await devPerson(ksd, "ada3");
    const bob = await devPerson(ksd, "bob3");
    await befriend(ada, bob);
    expect((await ada.api.block(bob.id)).matrixIgnored).toBe(true);
    const path = `/_matrix/client/v3/user/${encodeURIComponent(ada.signIn.matrix.userId)}/account_data/m.ignored_user_list`;
    expect((await matrix(ada, "GET", path)).ignored_users).toEqual({ [bob.signIn.matrix.userId]: {} });
    await ada.api.unblock(bob.id);
    expect((await matrix(ada, "GET", path)).ignored_users).toEqual({});
  });

  it("joins someone signed out everywhere to a new friendship's room", async () => {
    const ada = await devPerson(ksd, "ada5");
    const bob = await devPerson(ksd, "bob5");
    await bob.api.logout();
    const { friend } = await ada.api.acceptInvite(bob.signIn.user.inviteUrl.split("/i/")[1]!);
    const back = await devPerson(ksd, "bob5");
    const sync = await matrix(back, "GET", "/_matrix/client/v3/sync?timeout=0");
    expect(sync.rooms?.join?.[friend.roomId!]).toBeDefined();
  });

  it("logs a signed-out device out of the homeserver", async () => {
    const ada = await devPerson(ksd, "ada4");
    await ada.api.logout();
    const res = await fetch(`${hs.url}/_matrix/client/v3/account/whoami`, {
      headers: { Authorization: `Bearer ${ada.signIn.matrix.accessToken}` },
    });
    expect(res.status).toBe(401);
  });
});
