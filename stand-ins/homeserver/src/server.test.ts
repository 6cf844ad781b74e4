// The HTTP surface: Matrix errors for malformed requests, CORS, the admin path's flag and the start command.
import { spawn } from "node:child_process";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { clientRouter, startHomeserver, type Homeserver } from "./server";
import { createServices } from "./state/services";
import { api, register, REGISTRATION_TOKEN, type Credentials } from "./testing/api";

let hs: Homeserver;
let me: Credentials;
let roomId: string;

beforeAll(async () => {
  hs = await startHomeserver({ registrationToken: REGISTRATION_TOKEN });
  me = await register(hs, "me");
  roomId = (await api(hs, me.accessToken, "POST", "/createRoom", {})).json.room_id;
});

afterAll(() => hs?.close());

describe("malformed requests", () => {
  const room = (): string => encodeURIComponent(roomId);
  const cases: [string, string, () => string, unknown, number, string, boolean?][] = [
    ["a body that is not JSON", "POST", () => "/login", "{bad", 400, "M_NOT_JSON", false],
    ["a JSON body that is not an object", "POST", () => "/login", "[1]", 400, "M_BAD_JSON", false],
    [
      "a field of the wrong type",
      "POST",
      () => "/login",
      { type: "m.login.password", user: "me", password: 5 },
      400,
      "M_BAD_JSON",
      false,
    ],
    ["a missing field", "POST", () => "/login", { type: "m.login.password", password: "x" }, 400, "M_MISSING_PARAM", false],
    ["an unknown endpoint", "GET", () => "/no/such/thing", undefined, 404, "M_UNRECOGNIZED"],
    ["a known endpoint with the wrong method", "DELETE", () => "/sync", undefined, 405, "M_UNRECOGNIZED"],
    ["a sync token from nowhere", "GET", () => "/sync?since=garbage", undefined, 400, "M_INVALID_PARAM"],
    ["a sync token from the future", "GET", () => "/sync?since=s999999_0", undefined, 400, "M_INVALID_PARAM"],
    ["a timeout that is not a number", "GET", () => "/sync?timeout=soon", undefined, 400, "M_INVALID_PARAM"],
    ["a broken percent-encoding", "GET", () => "/rooms/%E0%A4%A/messages", undefined, 400, "M_INVALID_PARAM"],
    ["event content that is not an object", "PUT", () => `/rooms/${room()}/send/m.room.message/t1`, [], 400, "M_BAD_JSON"],
    ["an unknown room", "GET", () => "/rooms/!nope:localhost/messages", undefined, 404, "M_NOT_FOUND"],
    ["a bad paging direction", "GET", () => `/rooms/${room()}/messages?dir=up`, undefined, 400, "M_INVALID_PARAM"],
    ["a bad pagination token", "GET", () => `/rooms/${room()}/messages?from=x1`, undefined, 400, "M_INVALID_PARAM"],
    ["invitees that are not a list", "POST", () => "/createRoom", { invite: "@bob:localhost" }, 400, "M_BAD_JSON"],
    ["an unsupported room version", "POST", () => "/createRoom", { room_version: "1" }, 400, "M_UNSUPPORTED_ROOM_VERSION"],
    ["one-time keys that are not an object", "POST", () => "/keys/upload", { one_time_keys: [] }, 400, "M_BAD_JSON"],
    ["a key query without device_keys", "POST", () => "/keys/query", {}, 400, "M_BAD_JSON"],
    ["someone else's account data", "PUT", () => "/user/@other:localhost/account_data/x", {}, 403, "M_FORBIDDEN"],
    ["push rules through account data", "PUT", () => `/user/${me.userId}/account_data/m.push_rules`, {}, 405, "M_BAD_JSON"],
    ["an unknown receipt type", "POST", () => `/rooms/${room()}/receipt/m.bogus/$x`, {}, 400, "M_INVALID_PARAM"],
    ["a typing notice without its flag", "PUT", () => `/rooms/${room()}/typing/${me.userId}`, {}, 400, "M_MISSING_PARAM"],
    ["a backup upload without a version", "PUT", () => "/room_keys/keys", { rooms: {} }, 400, "M_MISSING_PARAM"],
    ["a redaction sent as a message", "PUT", () => `/rooms/${room()}/send/m.room.redaction/t2`, {}, 400, "M_INVALID_PARAM"],
  ];

  it.each(cases)("answers %s with the Matrix error", async (_what, method, path, body, status, errcode, authed = true) => {
    const res = await api(hs, authed ? me.accessToken : undefined, method, path(), body);
    expect(res).toMatchObject({ status, json: { errcode } });
    expect(typeof res.json.error).toBe("string");
  });

  it("refuses requests without a usable token", async () => {
    const headers: Record<string, string>[] = [{}, { Authorization: "Basic abc" }, { Authorization: "Bearer " }];
    for (const header of headers) {
      const res = await fetch(`${hs.url}/_matrix/client/v3/sync`, { headers: header });
      expect(res.status).toBe(401);
      expect(await res.json()).toMatchObject({ errcode: "M_MISSING_TOKEN" });
    }
    const unknown = await api(hs, "not-a-token", "GET", "/sync");
    expect(unknown).toMatchObject({ status: 401, json: { errcode: "M_UNKNOWN_TOKEN", soft_logout: false } });
  });

  it("refuses a body over the limit and keeps serving", async () => {
    const res = await fetch(`${hs.url}/_matrix/client/v3/keys/upload`, {
      method: "POST",
      headers: { Authorization: `Bearer ${me.accessToken}`, "Content-Type": "application/json" },
      body: `{"x":"${"a".repeat(11 * 1024 * 1024)}"}`,
    });
    expect(res.status).toBe(413);
    expect(await res.json()).toMatchObject({ errcode: "M_TOO_LARGE" });
    expect((await api(hs, undefined, "GET", "/_matrix/client/versions")).status).toBe(200);
  });
});

describe("junk sent to every route", () => {
  /** Bodies of every JSON type, and an object whose usual fields all have the wrong type. */
  const bodies = [
    "null",
    "[]",
    '"text"',
    "42",
    "{}",
    JSON.stringify(
      Object.fromEntries(
        [
          "device_keys",
          "one_time_keys",
          "fallback_keys",
          "messages",
          "rooms",
          "sessions",
          "auth",
          "type",
          "identifier",
          "user",
          "password",
          "username",
          "invite",
          "initial_state",
          "preset",
          "typing",
          "timeout",
          "master_key",
          "self_signing_key",
          "algorithm",
          "auth_data",
          "session_data",
          "first_message_index",
          "user_id",
          "reason",
          "thread_id",
          "m.read",
          "device_id",
          "creation_content",
          "name",
        ].map((key, i) => [key, [[], 7, "x", { a: 1 }, true][i % 5]]),
      ),
    ),
  ];

  it("answers every route and body with a Matrix error or success, never a server failure", async () => {
    const eventId = (await api(hs, me.accessToken, "PUT", `/rooms/${roomId}/send/m.room.message/junk`, { body: "x" })).json
      .event_id;
    const values: Record<string, string> = {
      roomId,
      roomIdOrAlias: roomId,
      userId: me.userId,
      eventId,
      txnId: "junk-txn",
      eventType: "m.room.message",
      stateKey: "",
      type: "m.test",
      filterId: "0",
      version: "1",
      sessionId: "s",
      serverName: "localhost",
      mediaId: "abc",
      fileName: "f",
      receiptType: "m.read",
    };
    // Signing out would leave the rest without a session, and leaving the room without a room: those go last.
    const last = (template: string): number => (/\/logout|\/leave$/.test(template) ? 1 : 0);
    const routes = clientRouter(createServices("localhost", undefined)).routes.sort(
      (a, b) => last(a.template) - last(b.template),
    );
    for (const route of routes) {
      const path = route.template.replace(/\{(\w+)\}/g, (_, name: string) => encodeURIComponent(values[name] ?? "x"));
      for (const body of route.method === "GET" ? [undefined] : bodies) {
        const res = await fetch(`${hs.url}${path}?version=1&from=t0&since=s0_0`, {
          method: route.method,
          headers: { Authorization: `Bearer ${me.accessToken}`, "Content-Type": "application/json" },
          body,
        });
        expect(res.status, `${route.method} ${route.template} with ${body}`).toBeLessThan(500);
      }
    }
  });
});

describe("calls", () => {
  it("asks for no TURN server: an empty answer, as from a homeserver with none configured, and only signed in", async () => {
    const caller = await register(hs, "caller");
    expect(await api(hs, caller.accessToken, "GET", "/voip/turnServer")).toEqual({ status: 200, json: {} });
    expect(await api(hs, undefined, "GET", "/voip/turnServer")).toMatchObject({ status: 401 });
  });
});

describe("CORS", () => {
  it("answers preflights and puts the headers on answers and errors alike", async () => {
    const preflight = await fetch(`${hs.url}/_matrix/client/v3/sync`, {
      method: "OPTIONS",
      headers: { Origin: "http://127.0.0.1:5173", "Access-Control-Request-Headers": "authorization" },
    });
    expect(preflight.status).toBe(204);
    expect(preflight.headers.get("access-control-allow-origin")).toBe("*");
    expect(preflight.headers.get("access-control-allow-headers")).toContain("Authorization");
    const error = await fetch(`${hs.url}/_matrix/client/v3/sync`, { headers: { Origin: "http://127.0.0.1:5173" } });
    expect(error.status).toBe(401);
    expect(error.headers.get("access-control-allow-origin")).toBe("*");
  });
});

describe("the admin path", () => {
  it("exists only when the server was started with it, and carries no CORS headers", async () => {
    const closed = await fetch(`${hs.url}/_test/requests`);
    expect(closed.status).toBe(404);
    const withAdmin = await startHomeserver({ admin: true });
    try {
      const res = await fetch(`${withAdmin.url}/_test/requests`);
      expect(res.status).toBe(200);
      expect(res.headers.get("access-control-allow-origin")).toBeNull();
      const preflight = await fetch(`${withAdmin.url}/_test/fail`, { method: "OPTIONS" });
      expect(preflight.status).toBe(405);
    } finally {
      await withAdmin.close();
    }
  });
});

describe("the start command", () => {
  it("listens on the port it is given, takes the registration token from the environment and stops on SIGTERM", async () => {
    const cli = fileURLToPath(import.meta.resolve("tsx/cli"));
    const child = spawn(process.execPath, [cli, "src/main.ts", "--port", "0"], {
      cwd: fileURLToPath(new URL("..", import.meta.url)),
      env: { ...process.env, HOMESERVER_REGISTRATION_TOKEN: "from-the-environment" },
      stdio: ["ignore", "ignore", "pipe"],
    });
    const exited = new Promise<number | null>((resolve) => child.on("exit", resolve));
    try {
      const url = await new Promise<string>((resolve, reject) => {
        let seen = "";
        child.stderr!.on("data", (chunk: Buffer) => {
          seen += chunk.toString();
          const match = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(seen);
          if (match) resolve(match[1]!);
        });
        child.on("exit", () => reject(new Error(`exited early: ${seen}`)));
      });
      const res = await fetch(`${url}/_matrix/client/v3/register`, {
        method: "POST",
        body: JSON.stringify({
          username: "cli",
          password: "pw",
          auth: { type: "m.login.registration_token", token: "from-the-environment" },
        }),
      });
      expect(res.status).toBe(200);
    } finally {
      child.kill("SIGTERM");
    }
    expect(await exited).toBe(0);
  });
});
