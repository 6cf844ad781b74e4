import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BAD_ANSWER_MESSAGE } from "../api";
import { FakeBridge } from "../test/fakeBridge";
import { held, ok, refuse } from "../test/fakeServer";
import { coreOf, friendLive, harness, sessionResponse, settle, useClock } from "../test/storeHarness";

beforeEach(() => useClock());
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function signedOut(options: Parameters<typeof harness>[0] = {}) {
  const h = harness(options);
  h.store.launch();
  return h;
}

const PROVIDERS = {
  email: true,
  providers: [{ id: "github", name: "GitHub", start: "/v1/auth/oauth/github/start" }],
  slackConnect: false,
};

describe("e-mail sign-in", () => {
  it("sends the trimmed address and moves to the code step; a blank one does nothing", async () => {
    const h = signedOut();
    const answer = held();
    h.server.on("POST /v1/auth/email/start", answer.handler);
    await h.store.submitEmail("   ");
    expect(h.server.calls("POST /v1/auth/email/start")).toHaveLength(0);
    const sending = h.store.submitEmail("  mia@example.com ");
    expect([h.state.busy, h.state.signInError]).toEqual([true, null]);
    answer.answer(ok({ ok: true }));
    await sending;
    expect(h.server.calls("POST /v1/auth/email/start")[0].body).toEqual({ email: "mia@example.com" });
    expect([h.state.busy, h.state.signIn]).toEqual([false, { step: "code", email: "mia@example.com" }]);
  });

  it("shows the server's sentence and stays on the step", async () => {
    const h = signedOut();
    h.server.on("POST /v1/auth/email/start", refuse(400, "bad_email"));
    await h.store.submitEmail("nope");
    expect([h.state.busy, h.state.signInError, h.state.signIn]).toEqual([
      false,
      "That doesn't look like an email address.",
      { step: "email" },
    ]);
  });

  it.each([
    ["123 456", "123456"],
    ["12-34-56", "123456"],
    [" 1 2 3 4 5 6 ", "123456"],
  ])("sends the code %j as its six digits", async (typed, sent) => {
    const h = signedOut();
    h.server.on("POST /v1/auth/email/verify", ok(sessionResponse({ newUser: false })));
    await h.store.submitCode("mia@example.com", typed);
    expect(h.server.calls("POST /v1/auth/email/verify")[0].body).toMatchObject({ email: "mia@example.com", code: sent });
    expect(h.state.phase).toBe("ready");
  });

  it.each(["12345", "1234567", ""])("refuses %j without asking the server", async (typed) => {
    const h = signedOut();
    await h.store.submitCode("mia@example.com", typed);
    expect(h.state.signInError).toBe("The code is 6 digits.");
    expect(h.server.calls("POST /v1/auth/email/verify")).toHaveLength(0);
  });

  it("asks for a display name when the server needs one, then sends it", async () => {
    const h = signedOut();
    h.server.on("POST /v1/auth/email/verify", refuse(400, "needs_display_name"));
    await h.store.submitCode("mia@example.com", "123456");
    expect([h.state.busy, h.state.signIn]).toEqual([false, { step: "name", email: "mia@example.com", code: "123456" }]);
    h.server.on("POST /v1/auth/email/verify", ok(sessionResponse()));
    await h.store.submitCode("mia@example.com", "123456", "Mia");
    expect(h.server.calls("POST /v1/auth/email/verify")[1].body).toMatchObject({ displayName: "Mia" });
  });

  it("shows other failures as the error line", async () => {
    const h = signedOut();
    h.server.on("POST /v1/auth/email/verify", refuse(400, "wrong_code"));
    await h.store.submitCode("mia@example.com", "123456");
    expect(h.state.signInError).toBe("That code isn't right. Check the email and try again.");
    h.store.backToEmail();
    expect([h.state.signIn, h.state.signInError]).toEqual([{ step: "email" }, null]);
  });

  it("takes an answer of the wrong shape as a failure: no session begins", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const h = signedOut();
    h.server.on("POST /v1/auth/email/verify", ok({ session: "session-new", user: { id: "me-id" } }));
    await h.store.submitCode("mia@example.com", "123456");
    expect([h.state.phase, h.state.busy, h.state.signInError]).toEqual(["signIn", false, BAD_ANSWER_MESSAGE]);
    expect([h.sessions.load(), h.lives.length, h.api.session]).toEqual([null, 0, null]);
    expect(console.warn).toHaveBeenCalledWith(expect.stringContaining('"sign-in answer.user.displayName"'));
  });

  it("sends this browser's device id and the invite in play, and saves the sign-in under that id", async () => {
    const h = signedOut();
    h.server.on("GET /v1/invites/abc123", ok({ displayName: "Ann Lee" }));
    h.server.on("POST /v1/auth/email/verify", ok(sessionResponse({ newUser: false })));
    h.store.openLink("kestrune://invite/abc123");
    await settle();
    await h.store.submitCode("mia@example.com", "123456");
    const device = h.sessions.deviceId();
    expect(h.server.calls("POST /v1/auth/email/verify")[0].body).toMatchObject({ deviceId: device, invite: "abc123" });
    expect(h.sessions.load()?.deviceId).toBe(device);
  });
});

describe("where a sign-in lands", () => {
  it("a returning account without an invite goes straight to the buddy list", async () => {
    const h = signedOut({ desktopPointer: false });
    h.server.on("POST /v1/auth/email/verify", ok(sessionResponse({ newUser: false })));
    await h.store.submitCode("mia@example.com", "123456");
    expect([h.state.signIn, h.state.mode]).toEqual([{ step: "email" }, "list"]);
  });

  it("a returning account through an invite sees the inviter card without race cards", async () => {
    const h = signedOut();
    h.server.on("POST /v1/auth/email/verify", ok(sessionResponse({ newUser: false, friend: friendLive("ann") })));
    await h.store.submitCode("mia@example.com", "123456");
    expect([h.state.signIn, h.state.mode]).toEqual([{ step: "inviter", friendId: "ann" }, "onboarding"]);
    expect(h.state.friends.ann.displayName).toBe("Ann Friend");
  });

  it("a new account through an invite sees the race cards, then the inviter card", async () => {
    const h = signedOut({ layout: "messenger" });
    const nudgedBy = [{ id: "ann", displayName: "Ann Friend", status: "friends" as const }];
    h.server.on("POST /v1/auth/email/verify", ok(sessionResponse({ newUser: true, friend: friendLive("ann"), nudgedBy })));
    await h.store.submitCode("mia@example.com", "123456");
    expect(h.state.signIn).toEqual({ step: "race", page: 0, next: { step: "inviter", friendId: "ann" } });
    expect(h.state.nudgedBy).toEqual(nudgedBy);
    h.store.nextRaceCard();
    h.store.nextRaceCard();
    expect(h.state.signIn).toEqual({ step: "inviter", friendId: "ann" });
  });

  it("an invite the server did not take along is accepted once more, saying why it fails", async () => {
    const h = signedOut();
    h.server.on("GET /v1/invites/abc123", ok({ displayName: "Ann Lee" }));
    h.server.on("POST /v1/auth/email/verify", ok(sessionResponse({ newUser: false })));
    h.server.on("POST /v1/invites/abc123/accept", refuse(404, "no_invite"));
    h.store.openLink("kestrune://invite/abc123");
    await settle();
    await h.store.submitCode("mia@example.com", "123456");
    await settle();
    expect(h.server.calls("POST /v1/invites/abc123/accept")).toHaveLength(1);
    expect([h.state.invite, h.state.toast]).toEqual([null, "That invite link doesn't exist any more."]);
  });

  it("a second sign-in that answers while a session runs is dropped", async () => {
    const h = signedOut();
    const slow = held();
    h.server.on("POST /v1/auth/dev", slow.handler);
    h.server.on("POST /v1/auth/email/verify", ok(sessionResponse({ newUser: false })));
    const dev = h.store.devSignIn("mia");
    await h.store.submitCode("mia@example.com", "123456");
    slow.answer(ok(sessionResponse({ session: "session-dev" })));
    await dev;
    expect(h.api.session).toBe("session-new");
    expect(h.lives).toHaveLength(1);
  });
});

describe("development sign-in", () => {
  it("sends the handle trimmed in lower case and a display name only when given", async () => {
    const h = signedOut();
    h.server.on("POST /v1/auth/dev", ok(sessionResponse()));
    await h.store.devSignIn("   ");
    expect(h.server.calls("POST /v1/auth/dev")).toHaveLength(0);
    await h.store.devSignIn(" Mia ", "  ");
    const body = h.server.calls("POST /v1/auth/dev")[0].body as Record<string, unknown>;
    expect(body).toMatchObject({ handle: "mia", deviceId: h.sessions.deviceId() });
    expect("displayName" in body).toBe(false);
  });

  it("shows a refusal as the error line", async () => {
    const h = signedOut();
    h.server.on("POST /v1/auth/dev", refuse(400, "bad_handle"));
    await h.store.devSignIn("m!a");
    expect([h.state.busy, h.state.signInError]).toEqual([false, "Handles are 1 to 24 letters or digits."]);
  });
});

describe("provider sign-in", () => {
  it("saves the pending sign-in and leaves for the provider with the challenge and the invite", async () => {
    const h = signedOut();
    h.server.on("GET /v1/auth/providers", ok(PROVIDERS));
    await h.store.loadProviders();
    coreOf(h.store).set({ invite: { code: "abc123", inviter: "Ann" } });
    await h.store.signInWith("github");
    const url = new URL(h.navigated[0]);
    expect(url.origin + url.pathname).toBe("https://ksd.test/v1/auth/oauth/github/start");
    expect(url.searchParams.get("client")).toBe("web");
    expect(url.searchParams.get("origin")).toBe("https://app.test");
    expect(url.searchParams.get("invite")).toBe("abc123");
    expect(url.searchParams.get("challenge")).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(h.state.busy).toBe(true);
  });

  it("does nothing for a provider the server does not offer", async () => {
    const h = signedOut();
    await h.store.signInWith("github");
    expect([h.navigated, h.state.busy]).toEqual([[], false]);
  });

  it("from the shell opens the default browser and is not busy while the browser signs in", async () => {
    const desktop = new FakeBridge();
    const h = harness({ desktop });
    h.server.on("GET /v1/auth/providers", ok(PROVIDERS));
    h.store.launch();
    await settle();
    coreOf(h.store).deps.navigate = undefined;
    await h.store.signInWith("github");
    expect(new URL(desktop.opened[0]).searchParams.get("client")).toBe("mac");
    expect(h.state.busy).toBe(false);
  });

  it("finishes with the returned token and this tab's verifier", async () => {
    const h = signedOut();
    h.server.on("GET /v1/auth/providers", ok(PROVIDERS));
    h.server.on("POST /v1/auth/oauth/exchange", ok(sessionResponse({ newUser: false })));
    await h.store.loadProviders();
    await h.store.signInWith("github");
    await h.store.finishProviderSignIn({ token: "tok", error: null });
    const body = h.server.calls("POST /v1/auth/oauth/exchange")[0].body as Record<string, unknown>;
    expect(body).toMatchObject({ token: "tok", deviceId: h.sessions.deviceId() });
    expect(typeof body.verifier).toBe("string");
    expect(h.state.phase).toBe("ready");
  });

  it("ignores a token without this tab's pending sign-in", async () => {
    const h = signedOut();
    await h.store.finishProviderSignIn({ token: "tok", error: null });
    expect(h.server.calls("POST /v1/auth/oauth/exchange")).toHaveLength(0);
    expect(h.state.busy).toBe(false);
  });

  it.each([
    ["access_denied", null],
    ["server_error", "Couldn't sign in with GitHub. Try again."],
  ])("turns the returned error %s into the error line %j", async (error, line) => {
    const h = signedOut();
    h.server.on("GET /v1/auth/providers", ok(PROVIDERS));
    await h.store.loadProviders();
    await h.store.signInWith("github");
    await h.store.finishProviderSignIn({ token: null, error });
    expect([h.state.busy, h.state.signInError]).toEqual([false, line]);
  });

  it("ignores a provider's return while a session runs", async () => {
    const h = signedOut();
    h.server.on("GET /v1/auth/providers", ok(PROVIDERS));
    h.server.on("POST /v1/auth/email/verify", ok(sessionResponse({ newUser: false })));
    await h.store.loadProviders();
    await h.store.signInWith("github");
    await h.store.submitCode("mia@example.com", "123456");
    h.store.openLink("kestrune://signin?token=tok");
    await settle();
    expect(h.server.calls("POST /v1/auth/oauth/exchange")).toHaveLength(0);
    expect(h.lives).toHaveLength(1);
  });
});

describe("sign-in buttons", () => {
  it("keeps the answer it has when a later load fails", async () => {
    const h = signedOut();
    h.server.on("GET /v1/auth/providers", ok(PROVIDERS));
    await h.store.loadProviders();
    h.server.on("GET /v1/auth/providers", refuse(500, "oops"));
    await h.store.loadProviders();
    expect(h.state.providers).toEqual(PROVIDERS);
  });
});
