// Hostile and careless clients: deep or malformed JSON, odd targets, floods of big bodies, guessing,
// upload quotas and a stop while syncs wait.
import { afterEach, describe, expect, it } from "vitest";
import { postChunked, rawExchange, rawGet, statusOf } from "../../ksd/src/test/rawHttp";
import { startHomeserver, type Homeserver } from "./server";
import { GUESS_ATTEMPTS } from "./state/services";
import { UIA_SESSION_TTL_MS } from "./state/uia";
import { api, directRoom, eventually, register, REGISTRATION_TOKEN, type Credentials } from "./testing/api";

let hs: Homeserver;
let clock = 0;
const start = async (options: Parameters<typeof startHomeserver>[0] = {}): Promise<Homeserver> => {
  clock = Date.now();
  hs = await startHomeserver({ registrationToken: REGISTRATION_TOKEN, now: () => clock, ...options });
  return hs;
};
afterEach(() => hs?.close());

const deep = (levels: number): string => `${'{"a":'.repeat(levels)}1${"}".repeat(levels)}`;

describe("JSON that would break whoever reads it back", () => {
  const sends: [string, (to: Credentials, roomId: string) => [string, string]][] = [
    ["a to-device message", (to) => [`/sendToDevice/m.test/t1`, `{"messages":{"${to.userId}":{"*":${deep(5000)}}}}`]],
    ["account data", (to) => [`/user/${encodeURIComponent(to.userId)}/account_data/m.test`, deep(5000)]],
    ["a room event", (_to, roomId) => [`/rooms/${encodeURIComponent(roomId)}/send/m.room.message/t1`, deep(5000)]],
    [
      "a room event with a lone surrogate",
      (_to, roomId) => [`/rooms/${encodeURIComponent(roomId)}/send/m.room.message/t2`, '{"body":"\\ud800"}'],
    ],
  ];

  it.each(sends)("%s is refused with M_BAD_JSON and the receiver's sync still works", async (_what, request) => {
    await start();
    const ada = await register(hs, "ada");
    const bob = await register(hs, "bob");
    const roomId = await directRoom(hs, ada, bob);
    const [path, body] = request(bob, roomId);
    // Account data is one's own: Bob writes it, and reads it back in his own sync.
    const sender = path.includes("account_data") ? bob : ada;
    expect(await api(hs, sender.accessToken, "PUT", path, body)).toMatchObject({ status: 400, json: { errcode: "M_BAD_JSON" } });
    expect((await api(hs, bob.accessToken, "GET", "/sync")).status).toBe(200);
  });

  it("nesting up to the limit is fine", async () => {
    await start();
    const ada = await register(hs, "ada");
    expect(
      (await api(hs, ada.accessToken, "PUT", "/user/" + encodeURIComponent(ada.userId) + "/account_data/m.test", deep(63)))
        .status,
    ).toBe(200);
    expect((await api(hs, ada.accessToken, "GET", "/sync")).status).toBe(200);
  });
});

describe("request targets", () => {
  it.each(["//", "//%zz", "//[::1", "http://[", "//anything/_matrix/client/versions", "/_matrix\\client/versions"])(
    "%s is refused with 400",
    async (target) => {
      await start();
      expect(statusOf(await rawGet(hs.url, target))).toBe(400);
    },
  );

  it("big headers and a bad request line get 431 and 400", async () => {
    await start();
    expect(statusOf(await rawGet(hs.url, "/_matrix/client/versions", `X-Big: ${"a".repeat(20_000)}\r\n`))).toBe(431);
    expect(statusOf(await rawExchange(hs.url, "GET\r\n\r\n"))).toBe(400);
  });
});

describe("memory under load", () => {
  it("concurrent big bodies without a token are cut off early, so memory stays bounded", async () => {
    await start();
    const before = process.memoryUsage().rss;
    const statuses = await Promise.all(
      Array.from({ length: 60 }, () => postChunked(hs.url, "/_matrix/client/v3/login", 9 * 1024 * 1024)),
    );
    const grown = process.memoryUsage().rss - before;
    expect(statuses.every((status) => status === 413)).toBe(true);
    // Held in full, the bodies would take 540 MiB.
    expect(grown).toBeLessThan(150 * 1024 * 1024);
  });

  it("uploads count against their account's quota, those under way too", async () => {
    await start({ mediaQuotaBytes: 1024 * 1024 });
    const ada = await register(hs, "ada");
    const bob = await register(hs, "bob");
    const upload = (who: Credentials) =>
      fetch(`${hs.url}/_matrix/media/v3/upload`, {
        method: "POST",
        headers: { Authorization: `Bearer ${who.accessToken}`, "Content-Type": "image/png" },
        body: Buffer.alloc(600 * 1024),
      });
    const [first, second] = await Promise.all([upload(ada), upload(ada)]);
    expect([first.status, second.status].sort()).toEqual([200, 413]);
    const refused = first.status === 413 ? first : second;
    expect(await refused.json()).toMatchObject({ errcode: "M_TOO_LARGE", error: expect.stringMatching(/1 MiB/) });
    expect((await upload(ada)).status).toBe(413);
    expect((await upload(bob)).status).toBe(200);
  });
});

describe("guessing and sign-in state", () => {
  const registerWith = (token: string, session?: string, username = "eve") =>
    api(hs, undefined, "POST", "/register", {
      username,
      password: "pw",
      auth: { type: "m.login.registration_token", token, ...(session ? { session } : {}) },
    });

  it("wrong registration tokens and failed logins from one address are limited, for a window", async () => {
    await start();
    const ada = await register(hs, "ada");
    for (let i = 0; i < GUESS_ATTEMPTS.max / 2; i++) expect((await registerWith(`guess-${i}`)).status).toBe(401);
    const wrongLogin = { type: "m.login.password", identifier: { type: "m.id.user", user: ada.userId }, password: "nope" };
    for (let i = 0; i < GUESS_ATTEMPTS.max / 2; i++)
      expect((await api(hs, undefined, "POST", "/login", wrongLogin)).status).toBe(403);

    const limited = await registerWith(REGISTRATION_TOKEN);
    expect(limited).toMatchObject({ status: 429, json: { errcode: "M_LIMIT_EXCEEDED", retry_after_ms: expect.any(Number) } });
    expect((await api(hs, undefined, "POST", "/login", { ...wrongLogin, password: ada.password })).status).toBe(429);

    clock += GUESS_ATTEMPTS.windowMs;
    expect((await registerWith(REGISTRATION_TOKEN)).status).toBe(200);
  });

  it("an interactive-auth session expires", async () => {
    await start();
    const session = (await registerWith("wrong")).json.session as string;
    expect((await registerWith("wrong", session)).json.session).toBe(session);
    clock += UIA_SESSION_TTL_MS;
    const after = await registerWith("wrong", session);
    expect(after.status).toBe(401);
    expect(after.json.session).not.toBe(session);
  });
});

describe("the rooms one has joined", () => {
  it("lists joined rooms only, not invites or rooms left", async () => {
    await start();
    const ada = await register(hs, "ada");
    const bob = await register(hs, "bob");
    const shared = await directRoom(hs, ada, bob);
    const invited = (await api(hs, ada.accessToken, "POST", "/createRoom", { invite: [bob.userId] })).json.room_id as string;
    const left = (await api(hs, bob.accessToken, "POST", "/createRoom", {})).json.room_id as string;
    await api(hs, bob.accessToken, "POST", `/rooms/${encodeURIComponent(left)}/leave`, {});
    expect((await api(hs, bob.accessToken, "GET", "/joined_rooms")).json).toEqual({ joined_rooms: [shared] });
    expect((await api(hs, ada.accessToken, "GET", "/joined_rooms")).json.joined_rooms.sort()).toEqual([shared, invited].sort());
  });
});

describe("stopping", () => {
  it("answers waiting syncs before the connections end", async () => {
    await start();
    const ada = await register(hs, "ada");
    const since = (await api(hs, ada.accessToken, "GET", "/sync")).json.next_batch as string;
    const waiting = api(hs, ada.accessToken, "GET", `/sync?since=${since}&timeout=30000`);
    await eventually(() => hs.hooks.waitingSyncs() === 1, "ada's sync waiting at the server");
    await hs.close();
    expect(await waiting).toMatchObject({ status: 200, json: { next_batch: expect.any(String) } });
  });
});
