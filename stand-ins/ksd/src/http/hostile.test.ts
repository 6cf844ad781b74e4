import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { WebSocket } from "ws";
import { devPerson, startStandIn } from "../test/harness";
import type { Person, StandIn } from "../test/harness";
import { rawExchange, rawGet, sendAndReset, statusOf } from "../test/rawHttp";

let s: StandIn;
let ada: Person;
beforeEach(async () => {
  s = await startStandIn();
  ada = await devPerson(s.ksd, "ada", { displayName: "Ada Lovelace" });
});
afterEach(() => s.close());

const upgrade = (target: string) =>
  `GET ${target} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n` +
  "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";

async function stillServing(): Promise<void> {
  expect(statusOf(await rawGet(s.ksd.url, "/v1/auth/providers"))).toBe(200);
}

describe("connections cut or malformed", () => {
  it("a client that resets right after a refused upgrade ends only its own connection", async () => {
    const targets = ["/v1/live?ticket=made.up", "/elsewhere", "//", "/v1/live"];
    for (let round = 0; round < 10; round++) {
      await Promise.all(targets.map((target) => sendAndReset(s.ksd.url, upgrade(target))));
    }
    await stillServing();
  });

  it.each<[string, string]>([
    ["headers over the limit", `GET /v1/auth/providers HTTP/1.1\r\nHost: x\r\nX-Big: ${"a".repeat(20_000)}\r\n\r\n`],
    ["a malformed request line", "GET\r\n\r\n"],
    ["a request line that isn't HTTP", "HELLO THERE\r\n\r\n"],
  ])("%s get an answer, not a dropped connection", async (name, request) => {
    const answer = await rawExchange(s.ksd.url, request);
    expect(statusOf(answer)).toBe(name.startsWith("headers") ? 431 : 400);
    expect(answer).toContain('"error"');
    await stillServing();
  });
});

describe("request targets", () => {
  it.each([
    "//",
    "//%zz",
    "//[::1",
    "http://[",
    "//anything/v1/auth/providers",
    "http://127.0.0.1/v1/auth/providers",
    "/v1\\auth/providers",
    "*",
  ])("%s is refused with 400", async (target) => {
    for (const request of [rawGet(s.ksd.url, target), rawExchange(s.ksd.url, upgrade(target))]) {
      expect(statusOf(await request)).toBe(400);
    }
  });

  it("a path is matched as given, without resolving dots", async () => {
    expect(statusOf(await rawGet(s.ksd.url, "/v1/x/../auth/providers"))).toBe(404);
    expect(statusOf(await rawGet(s.ksd.url, "/v1/auth/providers?x=%zz"))).toBe(200);
  });
});

describe("JSON that would harm its readers", () => {
  const patchMe = (body: string) =>
    fetch(`${s.ksd.url}/v1/me`, {
      method: "PATCH",
      headers: { Authorization: `Bearer ${ada.signIn.session}`, "Content-Type": "application/json" },
      body,
    });

  it.each<[string, string, RegExp]>([
    ["a lone high surrogate in a name", '{"displayName":"Ada \\ud800"}', /well-formed/],
    ["a lone low surrogate in a status", '{"statusMessage":"\\udc00 hi"}', /well-formed/],
    ["a lone surrogate in a key", '{"\\ud800":1}', /well-formed/],
    ["nesting 5,000 levels deep", `{"displayName":${"[".repeat(5000)}${"]".repeat(5000)}}`, /nested/],
  ])("%s is refused and changes nothing", async (_name, body, message) => {
    const res = await patchMe(body);
    expect(res.status).toBe(400);
    expect(await res.json()).toMatchObject({ error: "bad_json", message: expect.stringMatching(message) });
    expect(await ada.api.me()).toMatchObject({ displayName: "Ada Lovelace", statusMessage: "" });
  });

  it("a surrogate pair (an emoji) is fine", async () => {
    const res = await patchMe('{"displayName":"Ada \\ud83d\\udd25"}');
    expect(res.status).toBe(200);
    expect((await ada.api.me()).displayName).toBe("Ada 🔥");
  });
});

describe("stopping", () => {
  it("says going away (1001) to a live socket", async () => {
    const ticket = (await ada.api.liveTicket())!;
    const ws = new WebSocket(`${s.ksd.url.replace(/^http/, "ws")}/v1/live?ticket=${encodeURIComponent(ticket)}`);
    await new Promise((resolve, reject) => ws.once("open", resolve).once("error", reject));
    const closed = new Promise<number>((resolve) => ws.once("close", (code) => resolve(code)));
    await s.ksd.close();
    expect(await closed).toBe(1001);
  });
});
