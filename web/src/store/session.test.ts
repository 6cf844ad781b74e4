import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge, FakeFeed } from "../test/fakeBridge";
import { held, ok, refuse } from "../test/fakeServer";
import { friendLive, harness, MATRIX, me, saved, sessionResponse, settle, signedIn, useClock } from "../test/storeHarness";

beforeEach(() => useClock());
afterEach(() => vi.useRealTimers());

const SIGNED_OUT = "You've been signed out. Sign in again.";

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
