import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { memoryKV, prefKey } from "../session";
import { FakeBridge } from "../test/fakeBridge";
import { held, ok } from "../test/fakeServer";
import { harness, me, saved, settle, signedIn, useClock } from "../test/storeHarness";

beforeEach(() => useClock());
afterEach(() => vi.useRealTimers());

describe("launch", () => {
  it("without a saved sign-in shows the e-mail step and starts the tick", async () => {
    const h = harness();
    h.store.launch();
    expect([h.state.phase, h.state.mode, h.state.signIn]).toEqual(["signIn", "onboarding", { step: "email" }]);
    vi.advanceTimersByTime(30_000);
    expect(h.state.now).toBe(Date.now());
    await settle();
    // An older server without sign-in buttons: e-mail only.
    expect(h.state.providers).toEqual({ email: true, providers: [], slackConnect: false });
    expect(h.server.calls("GET /v1/invites/pending")).toHaveLength(0);
  });

  it("with a saved sign-in begins the session and ignores a sign-in route", async () => {
    const h = harness({ signedIn: saved() });
    h.store.launch({ route: { kind: "signin", token: "tok", error: null } });
    await settle();
    expect(h.state.phase).toBe("ready");
    expect(h.state.me).toEqual(me());
    expect(h.server.calls("POST /v1/auth/oauth/exchange")).toHaveLength(0);
  });

  it("loads the invite of an invite route", async () => {
    const h = harness();
    h.server.on("GET /v1/invites/abc123", ok({ displayName: "Ann Lee" }));
    h.store.launch({ inviteCode: "abc123" });
    await settle();
    expect(h.state.invite).toEqual({ code: "abc123", inviter: "Ann Lee" });
  });

  it("takes app links from the shell", async () => {
    const desktop = new FakeBridge();
    const h = harness({ desktop });
    h.server.on("GET /v1/invites/abc123", ok({ displayName: "Ann Lee" }));
    h.store.launch();
    desktop.links.emit("kestrune://invite/abc123");
    await settle();
    expect(h.state.invite?.inviter).toBe("Ann Lee");
  });
});

describe("the first-launch guess", () => {
  it("asks in the shell, and a No is remembered so the same link is not asked again", async () => {
    const kv = memoryKV();
    const pending = ok({ code: "abc123", displayName: "Ann Lee", nudgers: ["Ann Lee"] });
    const h = harness({ desktop: new FakeBridge(), kv });
    h.server.on("GET /v1/invites/pending", pending);
    h.store.launch();
    await settle();
    expect(h.state.signIn).toEqual({ step: "guess", code: "abc123", inviter: "Ann Lee", nudgers: ["Ann Lee"] });
    h.store.answerInviteGuess(false);
    expect(h.state.signIn).toEqual({ step: "email" });
    expect(kv.getItem(prefKey("declinedInvites"))).toBe("abc123");

    const again = harness({ desktop: new FakeBridge(), kv });
    again.server.on("GET /v1/invites/pending", pending);
    again.store.launch();
    await settle();
    expect(again.state.signIn).toEqual({ step: "email" });
  });

  it("a Yes puts the invite in play for the sign-in", async () => {
    const h = harness({ desktop: new FakeBridge() });
    h.server.on("GET /v1/invites/pending", ok({ code: "abc123", displayName: "Ann Lee" }));
    h.store.launch();
    await settle();
    h.store.answerInviteGuess(true);
    expect(h.state.invite).toEqual({ code: "abc123", inviter: "Ann Lee" });
  });

  it("is dropped when the person has moved on by the time it answers", async () => {
    const h = harness({ desktop: new FakeBridge() });
    const answer = held();
    h.server.on("GET /v1/invites/pending", answer.handler);
    h.server.on("POST /v1/auth/email/start", ok({ ok: true }));
    h.store.launch();
    await h.store.submitEmail("mia@example.com");
    answer.answer(ok({ code: "abc123", displayName: "Ann Lee" }));
    await settle();
    expect(h.state.signIn).toEqual({ step: "code", email: "mia@example.com" });
  });
});

describe("dispose", () => {
  it("stops every timer, subscription and connection", async () => {
    const desktop = new FakeBridge();
    const h = await signedIn({ desktop });
    h.store.showToast("hi");
    h.store.dispose();
    expect(vi.getTimerCount()).toBe(0);
    expect(desktop.links.count + desktop.snapshots.count).toBe(0);
    expect([h.live.stops, h.chat.stopped]).toEqual([1, true]);
  });
});
