import { describe, expect, it } from "vitest";
import {
  base64url,
  makePkce,
  parseRoute,
  PENDING_TTL_MS,
  PendingStore,
  providerStartUrl,
  routeFromAppLink,
  signInErrorText,
  webAddress,
} from "./accounts";
import type { PendingSignIn, Route } from "./accounts";
import { memoryKV } from "./session";
import { failingKV } from "./test/fakeStorage";

const PENDING: PendingSignIn = { verifier: "v", provider: "github", name: "GitHub", invite: "abc123", at: 1_000 };

function pending(now: number) {
  const kv = memoryKV();
  const clock = { now };
  return { kv, clock, store: new PendingStore(kv, () => clock.now) };
}

describe("pending sign-ins", () => {
  it("are single use", () => {
    const { store } = pending(1_000);
    store.saveSignIn(PENDING);
    expect(store.takeSignIn()).toEqual(PENDING);
    expect(store.takeSignIn()).toBeNull();
  });

  it.each([
    [PENDING_TTL_MS - 1, true],
    [PENDING_TTL_MS, false],
  ])("a record %i ms old is returned: %s", (age, returned) => {
    const { store, clock } = pending(1_000);
    store.saveSignIn(PENDING);
    clock.now = 1_000 + age;
    expect(store.takeSignIn()).toEqual(returned ? PENDING : null);
  });

  it.each([
    ["text that is not JSON", "{"],
    ["a verifier that is not text", JSON.stringify({ ...PENDING, verifier: 7 })],
    ["no start time", JSON.stringify({ ...PENDING, at: undefined })],
    ["JSON null", "null"],
  ])("%s gives none and is removed", (_what, text) => {
    const { store, kv } = pending(1_000);
    kv.setItem("kestrune.pendingSignIn", text);
    expect(store.takeSignIn()).toBeNull();
    expect(kv.getItem("kestrune.pendingSignIn")).toBeNull();
  });

  it("a stale record is removed too", () => {
    const { store, kv, clock } = pending(1_000);
    store.saveSignIn(PENDING);
    clock.now += PENDING_TTL_MS;
    store.takeSignIn();
    expect(kv.getItem("kestrune.pendingSignIn")).toBeNull();
  });

  it("Slack connections are marked with the time and taken once within ten minutes", () => {
    const { store, kv, clock } = pending(5_000);
    expect(store.takeSlack()).toBe(false);
    store.markSlack();
    expect(JSON.parse(kv.getItem("kestrune.pendingSlack")!)).toEqual({ at: 5_000 });
    expect(store.takeSlack()).toBe(true);
    expect(store.takeSlack()).toBe(false);
    store.markSlack();
    clock.now += PENDING_TTL_MS;
    expect(store.takeSlack()).toBe(false);
  });

  it("blocked storage leaves nothing pending and throws nothing", () => {
    const store = new PendingStore(failingKV(), () => 0);
    store.saveSignIn(PENDING);
    store.markSlack();
    expect(store.takeSignIn()).toBeNull();
    expect(store.takeSlack()).toBe(false);
  });
});

describe("PKCE", () => {
  // RFC 7636, appendix B.
  const RFC_OCTETS = [
    116, 24, 223, 180, 151, 153, 224, 37, 79, 250, 96, 125, 216, 173, 187, 186, 22, 212, 37, 77, 105, 214, 191, 240, 91, 88, 5,
    88, 83, 132, 141, 121,
  ];

  it("matches the published S256 example", async () => {
    const pkce = await makePkce(() => new Uint8Array(RFC_OCTETS));
    expect(pkce).toEqual({
      verifier: "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk",
      challenge: "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM",
    });
  });

  it("makes 43-character pairs from 32 random bytes", async () => {
    const a = await makePkce();
    const b = await makePkce();
    expect(a.verifier).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(a.challenge).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(a.verifier).not.toBe(b.verifier);
  });

  it.each([
    [[], ""],
    [[0xfb], "-w"],
    [[0xff, 0xff], "__8"],
    [[0x66, 0x6f, 0x6f], "Zm9v"],
  ])("base64url of %j is %j", (bytes, text) => {
    expect(base64url(new Uint8Array(bytes))).toBe(text);
  });
});

describe("providerStartUrl", () => {
  const opts = { origin: "https://web.example", challenge: "CH" };

  it("for a tab carries the client, the origin and the challenge, and the invite only when given", () => {
    const bare = new URL(providerStartUrl("https://ksd.example/", "/v1/auth/github/start", opts)!);
    expect(bare.origin + bare.pathname).toBe("https://ksd.example/v1/auth/github/start");
    expect([...bare.searchParams]).toEqual([
      ["client", "web"],
      ["origin", "https://web.example"],
      ["challenge", "CH"],
    ]);
    const invited = new URL(providerStartUrl("https://ksd.example", "/s", { ...opts, invite: "abc123" })!);
    expect(invited.searchParams.get("invite")).toBe("abc123");
  });

  it("for the desktop shell says mac and carries no origin", () => {
    const url = new URL(providerStartUrl("https://ksd.example", "/s", { ...opts, app: true })!);
    expect(url.searchParams.get("client")).toBe("mac");
    expect(url.searchParams.has("origin")).toBe(false);
  });

  it.each([
    ["a path from the root", "https://ksd.example/api//", "/v1/start", "https://ksd.example/v1/start"],
    ["a relative path", "https://ksd.example/api//", "v1/start", "https://ksd.example/api/v1/start"],
    ["a full address", "https://ksd.example", "https://id.example/auth", "https://id.example/auth"],
  ])("resolves %s against the server", (_what, server, start, where) => {
    const url = new URL(providerStartUrl(server, start, opts)!);
    expect(url.origin + url.pathname).toBe(where);
  });

  it("replaces parameters of the same name and form-encodes values", () => {
    const url = providerStartUrl("https://ksd.example", "/s?client=x&keep=1", {
      origin: "https://web.example",
      challenge: "a b&c",
    })!;
    expect(url).toBe("https://ksd.example/s?client=web&keep=1&origin=https%3A%2F%2Fweb.example&challenge=a+b%26c");
  });

  it.each(["javascript:alert(1)", "data:text/html,hi", "file:///etc/passwd"])(
    "refuses a start address %s that is not on the web",
    (start) => {
      expect(providerStartUrl("https://ksd.example", start, opts)).toBeNull();
    },
  );
});

describe("webAddress", () => {
  it.each([
    ["https://slack.example/oauth?x=1", "https://slack.example/oauth?x=1"],
    ["HTTP://ksd.example", "http://ksd.example/"],
    ["javascript:alert(1)", null],
    ["/relative", null],
    ["", null],
  ])("%j gives %j", (text, address) => {
    expect(webAddress(text)).toBe(address);
  });
});

const home: Route = { kind: "home" };
const invite = (code: string): Route => ({ kind: "invite", code });

describe("parseRoute", () => {
  it.each<[string, string, Route]>([
    ["/signin/", "token=abc", { kind: "signin", token: "abc", error: null }],
    ["/signin", "?error=access_denied", { kind: "signin", token: null, error: "access_denied" }],
    ["/slack/connected", "", { kind: "slack", token: null, team: null, error: null }],
    ["/slack/connected", "token=t&team=T1", { kind: "slack", token: "t", team: "T1", error: null }],
    ["/i/abc123", "", invite("abc123")],
    ["/i/abc123/", "", invite("abc123")],
    ["/i/abc123", "token=x", invite("abc123")],
    ["/i/%61bc123", "", invite("abc123")],
    ["/i/ABC123", "", home],
    ["/i/abc12", "", home],
    ["/i/abc123/x", "", home],
    ["/i/", "", home],
    ["/i/%E0%A4%A", "", home],
    ["/SignIn", "token=abc", home],
    ["/", "token=abc", home],
    ["", "", home],
  ])("%s ? %s", (path, query, route) => {
    expect(parseRoute(path, query)).toEqual(route);
  });
});

describe("routeFromAppLink", () => {
  it.each<[string, Route]>([
    ["kestrune://invite/abc123", invite("abc123")],
    ["KESTRUNE://invite/abc123", invite("abc123")],
    ["  kestrune://invite/abc123\n", invite("abc123")],
    ["kestrune:///invite/abc123", invite("abc123")],
    ["kestrune://invite/abc123?x=1#frag", invite("abc123")],
    ["kestrune://Invite/abc123", home],
    ["kestrune://invite/%zz", home],
    ["kestrune://i/abc123", invite("abc123")],
    ["kestrune://signin?token=t1", { kind: "signin", token: "t1", error: null }],
    ["kestrune://signin?error=provider_error#x", { kind: "signin", token: null, error: "provider_error" }],
    ["kestrune://signin#token=t1", { kind: "signin", token: null, error: null }],
    ["kestrune://slack/connected?token=t&team=T1", { kind: "slack", token: "t", team: "T1", error: null }],
    ["https://ksd.example/i/abc123", home],
    ["kestrun://invite/abc123", home],
    ["kestrune:invite/abc123", home],
  ])("%j", (link, route) => {
    expect(routeFromAppLink(link)).toEqual(route);
  });
});

describe("signInErrorText", () => {
  it.each<[string, string | null, string | null]>([
    ["access_denied", "GitHub", null],
    ["unknown_provider", "GitHub", "That sign-in option isn't available any more."],
    ["provider_error", "GitHub", "Couldn't sign in with GitHub. Try again."],
    ["provider_error", null, "Couldn't sign in with that account. Try again."],
    ["server_error", "Google", "Couldn't sign in with Google. Try again."],
  ])("%s with %s", (code, name, text) => {
    expect(signInErrorText(code, name)).toBe(text);
  });
});
