// The test hooks, in process and over the admin path: injected failures and delays, tampering with
// media and tokens, a room's stored events and the request log.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startHomeserver, type Homeserver } from "./server";
import { api, eventually, register, REGISTRATION_TOKEN, type Credentials } from "./testing/api";

let hs: Homeserver;
let me: Credentials;
let roomId: string;

beforeAll(async () => {
  hs = await startHomeserver({ registrationToken: REGISTRATION_TOKEN, admin: true });
  me = await register(hs, "me");
  roomId = (await api(hs, me.accessToken, "POST", "/createRoom", {})).json.room_id;
});

afterAll(() => hs?.close());

let txn = 0;
const send = (): Promise<{ status: number; json: Record<string, any> }> =>
  api(hs, me.accessToken, "PUT", `/rooms/${roomId}/send/m.room.message/h${++txn}`, { body: "x" });

describe("hooks", () => {
  it("fails the next calls of a route, named in any of its forms, and then lets them through", async () => {
    for (const route of [
      "PUT /_matrix/client/v3/rooms/{roomId}/send/{eventType}/{txnId}",
      "/rooms/{roomId}/send/{eventType}/{txnId}",
      /^PUT .*\/send\//,
    ]) {
      hs.hooks.failNext(route, { status: 503, count: 2 });
      expect(await send()).toMatchObject({ status: 503, json: { errcode: "M_UNKNOWN" } });
      expect((await api(hs, me.accessToken, "GET", "/account/whoami")).status).toBe(200);
      expect((await send()).status).toBe(503);
      expect((await send()).status).toBe(200);
    }
    hs.hooks.failNext("/sync", { status: 429, errcode: "M_LIMIT_EXCEEDED", error: "slow down" });
    expect(await api(hs, me.accessToken, "GET", "/sync")).toMatchObject({
      status: 429,
      json: { errcode: "M_LIMIT_EXCEEDED", error: "slow down" },
    });
  });

  it("tells when a held call has arrived, while its answer is still held back", async () => {
    const arrived = hs.hooks.delay("/account/whoami", 1000, 1);
    let answered = false;
    const answer = api(hs, me.accessToken, "GET", "/account/whoami").then((res) => {
      answered = true;
      return res;
    });
    await arrived;
    expect(answered).toBe(false);
    expect((await answer).status).toBe(200);
  });

  it("delays a route for as many calls as asked, and reset drops what is left", async () => {
    hs.hooks.delay("/account/whoami", 1000, 1);
    const timed = async (): Promise<number> => {
      const started = Date.now();
      await api(hs, me.accessToken, "GET", "/account/whoami");
      return Date.now() - started;
    };
    expect(await timed()).toBeGreaterThanOrEqual(990);
    expect(await timed()).toBeLessThan(500);
    hs.hooks.delay("/account/whoami", 5000);
    hs.hooks.failNext("/account/whoami", { status: 500 });
    hs.hooks.reset();
    expect(await timed()).toBeLessThan(500);
  });

  it("revokes a token: requests and waiting syncs get 401, the device stays", async () => {
    const other = await register(hs, "other");
    const { next_batch } = (await api(hs, other.accessToken, "GET", "/sync")).json;
    const waiting = api(hs, other.accessToken, "GET", `/sync?since=${next_batch}&timeout=20000`);
    await eventually(() => hs.hooks.waitingSyncs() === 1, "the sync waiting at the server");
    expect(hs.hooks.revokeToken(other.accessToken)).toBe(true);
    expect(await waiting).toMatchObject({ status: 401, json: { errcode: "M_UNKNOWN_TOKEN" } });
    expect(hs.hooks.revokeToken(other.accessToken)).toBe(false);
    const relogin = await api(hs, undefined, "POST", "/login", {
      type: "m.login.password",
      user: "other",
      password: other.password,
      device_id: other.deviceId,
    });
    expect(relogin.json.device_id).toBe(other.deviceId);
  });

  it("records requests with their route and status, never with a token", async () => {
    hs.hooks.clearRequests();
    await api(hs, undefined, "GET", `/_matrix/client/v3/account/whoami?access_token=${me.accessToken}`);
    await api(hs, "wrong", "GET", "/account/whoami");
    const recorded = hs.hooks.requests("/account/whoami");
    expect(recorded.map((r) => [r.status, r.userId])).toEqual([
      [200, me.userId],
      [401, undefined],
    ]);
    expect(JSON.stringify(hs.hooks.requests())).not.toContain(me.accessToken);
    expect(hs.hooks.roomEvents("!unknown:localhost")).toBeUndefined();
  });
});

describe("the admin path", () => {
  const admin = (method: string, path: string, body?: unknown): Promise<Response> =>
    fetch(`${hs.url}/_test${path}`, {
      method,
      headers: { "Content-Type": "application/json" },
      body: body === undefined ? (method === "POST" ? "{}" : undefined) : typeof body === "string" ? body : JSON.stringify(body),
    });

  it("injects failures and delays, and resets them", async () => {
    expect((await admin("POST", "/fail", { route: "/rooms/{roomId}/send/{eventType}/{txnId}", status: 500 })).status).toBe(200);
    expect((await send()).status).toBe(500);
    expect((await admin("POST", "/fail", { pattern: "^GET /_matrix/client/v3/account", status: 502, count: 5 })).status).toBe(
      200,
    );
    expect((await api(hs, me.accessToken, "GET", "/account/whoami")).status).toBe(502);
    expect((await admin("POST", "/delay", { route: "/account/whoami", ms: 10_000 })).status).toBe(200);
    expect((await admin("POST", "/reset")).status).toBe(200);
    expect((await api(hs, me.accessToken, "GET", "/account/whoami")).status).toBe(200);
    const bad = await admin("POST", "/fail", { route: "/sync", status: 200 });
    expect(bad.status).toBe(400);
    expect(await bad.json()).toMatchObject({ errcode: "M_BAD_JSON" });
    // What a page in a browser could send across origins without a preflight is refused.
    const plain = await fetch(`${hs.url}/_test/fail`, {
      method: "POST",
      headers: { "Content-Type": "text/plain" },
      body: JSON.stringify({ route: "/sync", status: 500 }),
    });
    expect(plain.status).toBe(400);
    expect((await api(hs, me.accessToken, "GET", "/sync")).status).toBe(200);
  });

  it("changes and deletes media, revokes tokens, and reads events and requests", async () => {
    const upload = await fetch(`${hs.url}/_matrix/media/v3/upload`, {
      method: "POST",
      headers: { Authorization: `Bearer ${me.accessToken}`, "Content-Type": "text/plain" },
      body: "original",
    });
    const uri = ((await upload.json()) as { content_uri: string }).content_uri;
    const path = uri.slice("mxc://".length);
    const download = (): Promise<Response> =>
      fetch(`${hs.url}/_matrix/client/v1/media/download/${path}`, { headers: { Authorization: `Bearer ${me.accessToken}` } });
    expect((await admin("PUT", `/media/${path}`, "changed")).status).toBe(200);
    expect(await (await download()).text()).toBe("changed");
    expect((await admin("DELETE", `/media/${path}`)).status).toBe(200);
    expect((await download()).status).toBe(404);
    expect((await admin("DELETE", `/media/${path}`)).status).toBe(404);

    const stored = await admin("GET", `/rooms/${encodeURIComponent(roomId)}/events`);
    const events = (await stored.json()) as { events: { event: { type: string } }[] };
    expect(events.events[0]!.event.type).toBe("m.room.create");
    const requests = (await (await admin("GET", "/requests")).json()) as { requests: { route?: string }[] };
    expect(requests.requests.some((r) => r.route === "/_matrix/media/v3/upload")).toBe(true);

    const victim = await register(hs, "victim");
    expect((await admin("POST", "/revoke", { access_token: victim.accessToken })).status).toBe(200);
    expect((await api(hs, victim.accessToken, "GET", "/account/whoami")).status).toBe(401);
  });
});
