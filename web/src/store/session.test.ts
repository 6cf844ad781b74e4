import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { memoryKV, prefKey } from "../session";
import { FakeBridge, FakeFeed } from "../test/fakeBridge";
import { held, ok, refuse } from "../test/fakeServer";
import {
  coreOf,
  friendLive,
  harness,
  MATRIX,
  me,
  saved,
  sessionResponse,
  settle,
  signedIn,
  useClock,
} from "../test/storeHarness";
import { signOut } from "./session";

beforeEach(() => useClock());
afterEach(() => vi.useRealTimers());

const SIGNED_OUT = "You've been signed out. Sign in again.";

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

describe("begin", () => {
  it.each([
    ["island", true, "rest"],
    ["messenger", true, "list"],
    ["tray", false, "rest"],
  ] as const)("in the %s layout (visible %s) lands on %s", async (layout, _visible, mode) => {
    const h = await signedIn({ layout, desktopPointer: false });
    expect(h.state.mode).toBe(mode);
  });

  it("builds a viewer channel in a plain tab and a reporter with a feed", async () => {
    const tab = await signedIn();
    expect(tab.live.reporter).toBe(false);
    expect(tab.live.interest).toEqual(["full"]);
    const shell = await signedIn({ desktop: new FakeBridge() });
    expect(shell.live.reporter).toBe(true);
    const extension = await signedIn({ tracker: new FakeFeed() });
    expect(extension.live.reporter).toBe(true);
  });

  it("starts the chat service with the saved credentials, watching the known friends", async () => {
    const h = await signedIn({ friends: [friendLive("ann")] });
    expect(h.chat.started).toEqual(MATRIX);
    expect(h.chat.watched).toEqual(["!room-ann"]);
  });

  it("only logs a chat service that fails to start", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const failing = new Error("no wasm");
    const h = harness({ signedIn: saved(), chatStartFailure: failing });
    h.store.launch();
    await settle();
    expect(error).toHaveBeenCalledWith("Ambrel: chat failed to start", failing);
    expect(h.state.phase).toBe("ready");
    error.mockRestore();
  });

  it("takes the fresh profile into the state and the saved sign-in", async () => {
    const h = harness({ signedIn: saved() });
    h.server.on("GET /v1/me", ok(me({ displayName: "Mia New" })));
    h.store.launch();
    await settle();
    expect(h.state.me?.displayName).toBe("Mia New");
    expect(h.sessions.load()?.me.displayName).toBe("Mia New");
  });

  it("signs out on a refused profile fetch", async () => {
    const h = harness({ signedIn: saved() });
    h.server.on("GET /v1/me", refuse(401, "unauthorized"));
    h.store.launch();
    await settle();
    expect([h.state.phase, h.state.signInError]).toEqual(["signIn", SIGNED_OUT]);
  });

  it("never writes a profile that arrives after sign-out, nor into the next account's sign-in", async () => {
    const h = harness({ signedIn: saved() });
    const profile = held();
    h.server.on("GET /v1/me", profile.handler);
    h.store.launch();
    await settle();
    h.store.signOut();
    const other = me({ id: "other-id", displayName: "Oli Other" });
    h.server.on("POST /v1/auth/email/verify", ok(sessionResponse({ session: "session-2", user: other, newUser: false })));
    h.server.on("GET /v1/me", held().handler);
    await h.store.submitCode("oli@example.com", "123456");
    profile.answer(ok(me({ displayName: "Mia Late" })));
    await settle();
    expect(h.state.me?.displayName).toBe("Oli Other");
    expect(h.sessions.load()?.me.id).toBe("other-id");
  });

  it("follows the channel's state and signs out when it is refused", async () => {
    const h = await signedIn();
    expect(h.state.live).toBe("connected");
    h.live.drop();
    expect(h.state.live).toBe("waiting");
    h.live.onState({ kind: "unauthorized" });
    expect([h.state.phase, h.state.signInError]).toEqual(["signIn", SIGNED_OUT]);
  });

  it("signs out on any refused call of the server", async () => {
    const h = await signedIn();
    h.server.on("POST /v1/invites/zzz999/accept", refuse(401, "unauthorized"));
    await h.store.acceptInvite("zzz999");
    expect(h.state.signInError).toBe(SIGNED_OUT);
  });

  it("drops your own invite link with a toast, and opens the list on another so the choice shows", async () => {
    const own = harness({ signedIn: saved() });
    own.server.on("GET /v1/invites/mine12", ok({ displayName: "Mia Example" }));
    own.store.launch({ inviteCode: "mine12" });
    expect([own.state.invite, own.state.toast]).toEqual([null, "That's your own invite link"]);

    const other = harness({ signedIn: saved() });
    other.store.launch({ inviteCode: "abc123" });
    expect(other.state.mode).toBe("list");
  });
});

describe("sign-out", () => {
  it("ends the connections, forgets the sign-in and renews the device id", async () => {
    const tracker = new FakeFeed();
    const h = await signedIn({ tracker });
    const device = h.sessions.deviceId();
    const live = h.live;
    const chat = h.chat;
    h.store.signOut();
    await settle();
    expect([live.stops, chat.wiped]).toEqual([1, true]);
    expect(tracker.snapshots.count + tracker.hellos.count).toBe(0);
    expect(tracker.forgotten).toEqual(["me-id"]);
    expect(h.askers.cleared).toEqual([`${MATRIX.userId}/KSWEBDEVICE01`]);
    const logout = h.server.calls("POST /v1/auth/logout");
    expect(logout).toHaveLength(1);
    expect(logout[0].headers.Authorization).toBe("Bearer session-1");
    expect(h.api.session).toBeNull();
    expect(h.sessions.load()).toBeNull();
    expect(h.sessions.deviceId()).not.toBe(device);
  });

  it("resets the state but keeps the preferences and what belongs to the page", async () => {
    const h = await signedIn({ friends: [friendLive("ann")] });
    h.store.toggleSound();
    h.store.toggleOffline();
    h.store.setListHeight(300);
    h.store.openChat("ann");
    h.store.showToast("Bye");
    const { providers, flare, shake, layout } = h.state;
    h.store.signOut("See you");
    const s = h.state;
    expect([s.phase, s.mode, s.signIn, s.signInError]).toEqual(["signIn", "onboarding", { step: "email" }, "See you"]);
    expect([s.me, s.self, s.chatFriendId, s.invite]).toEqual([null, null, null, null]);
    expect([s.friends, s.requests, s.messages, s.unread]).toEqual([{}, [], {}, {}]);
    expect([s.live, s.chatReady, s.e2ee, s.handoff]).toEqual(["idle", false, { kind: "checking" }, "idle"]);
    expect([s.soundOn, s.showOffline, s.listHeight, s.toast]).toEqual([false, true, 300, "Bye"]);
    expect([s.providers, s.flare, s.shake, s.layout]).toEqual([providers, flare, shake, layout]);
    expect([h.kv.getItem(prefKey("sound")), h.kv.getItem(prefKey("offline"))]).toEqual(["off", "shown"]);
  });

  it("without a server logout when the server ended the session", async () => {
    const h = await signedIn();
    h.store.signOut("Your account was deleted.", { serverLogout: false });
    expect(h.server.calls("POST /v1/auth/logout")).toHaveLength(0);
  });

  it("does nothing when asked again while it runs", async () => {
    const h = await signedIn();
    let inner = 0;
    h.store.subscribe(() => {
      if (h.state.phase === "signIn" && inner++ === 0) signOut(coreOf(h.store), "again");
    });
    h.store.signOut("first");
    expect(h.state.signInError).toBe("first");
    expect(h.server.calls("POST /v1/auth/logout")).toHaveLength(1);
  });

  it("lets the next sign-in start a whole new session", async () => {
    const h = await signedIn({ friends: [friendLive("ann")] });
    h.store.signOut();
    h.server.on("POST /v1/auth/email/verify", ok(sessionResponse({ newUser: false })));
    await h.store.submitCode("mia@example.com", "123456");
    expect(h.lives).toHaveLength(2);
    expect(h.chats).toHaveLength(2);
    expect(h.api.session).toBe("session-new");
    h.live.hello({ friends: [friendLive("bob")] });
    expect(Object.keys(h.state.friends)).toEqual(["bob"]);
  });

  it("stops listening to the old channel", async () => {
    const h = await signedIn();
    const old = h.live;
    h.store.signOut();
    old.receive({ t: "friend+", friend: friendLive("ann") });
    expect(h.state.friends).toEqual({});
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

describe("Matrix credentials refresh", () => {
  it("stores the new credentials and starts a new chat service on them", async () => {
    const h = await signedIn({ friends: [friendLive("ann")] });
    const fresh = { ...MATRIX, accessToken: "mx-new" };
    h.server.on("POST /v1/auth/matrix", ok(fresh));
    const old = h.chat;
    old.events.loggedOut();
    await settle();
    expect(old.stopped).toBe(true);
    expect(h.chat).not.toBe(old);
    expect(h.chat.started).toEqual(fresh);
    expect(h.chat.watched).toEqual(["!room-ann"]);
    expect(h.sessions.load()?.matrix.accessToken).toBe("mx-new");
  });

  it("drops credentials that arrive after sign-out", async () => {
    const h = await signedIn();
    const answer = held();
    h.server.on("POST /v1/auth/matrix", answer.handler);
    h.chat.events.loggedOut();
    h.store.signOut();
    answer.answer(ok({ ...MATRIX, accessToken: "mx-new" }));
    await settle();
    expect(h.chats).toHaveLength(1);
    expect(h.sessions.load()).toBeNull();
  });

  it("signs out when the server refuses, and ignores other failures", async () => {
    const h = await signedIn();
    h.server.on("POST /v1/auth/matrix", refuse(500, "oops"));
    h.chat.events.loggedOut();
    await settle();
    expect(h.state.phase).toBe("ready");
    h.server.on("POST /v1/auth/matrix", refuse(401, "token_expired"));
    h.chat.events.loggedOut();
    await settle();
    expect([h.state.phase, h.state.signInError]).toEqual(["signIn", SIGNED_OUT]);
  });
});
