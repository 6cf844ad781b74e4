import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { prefKey } from "../session";
import { FakeFeed } from "../test/fakeBridge";
import { ok } from "../test/fakeServer";
import { coreOf, friendLive, MATRIX, me, sessionResponse, settle, signedIn, useClock } from "../test/storeHarness";
import type { ChatMessage } from "../chat";
import { bucketOf } from "@ambrel/protocol";
import type { Harness } from "../test/storeHarness";
import { harness } from "../test/storeHarness";
import { signOut } from "./signOut";
import type { State } from "./types";

beforeEach(() => useClock());
afterEach(() => vi.useRealTimers());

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
    // Closing the live channel is one of the callbacks that sign-out sets off.
    const live = h.live;
    const stop = live.stop.bind(live);
    live.stop = () => {
      stop();
      signOut(coreOf(h.store), "again");
    };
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

describe("what a sign-out leaves to the next account", () => {
  /** What belongs to the page and the device, and so may differ from a store that never had a session. */
  const PAGE_LONG = new Set<keyof State>(["now", "toast", "flare", "shake", "hints", "providers"]);

  function accountPart(h: Harness): Partial<State> {
    return Object.fromEntries(Object.entries(h.state).filter(([key]) => !PAGE_LONG.has(key as keyof State)));
  }

  /**
   * What the session scope has learnt: without its connections and timers (made anew by every session,
   * and holding callbacks that never compare equal), and with the device id drawn at random.
   */
  function sessionPart(h: Harness): Record<string, unknown> {
    const { live: _live, chat: _chat, timers: _timers, saved, ...facts } = coreOf(h.store).session;
    return { ...facts, saved: saved && { ...saved, deviceId: "drawn" } };
  }

  const message: ChatMessage = { id: "m1", kind: "text", text: "hi", own: false, ts: Date.now(), pending: false, failed: false };

  async function bobSignsIn(h: Harness): Promise<void> {
    h.server.on(
      "POST /v1/auth/email/verify",
      ok(sessionResponse({ session: "bob-session", user: me({ id: "bob-id", displayName: "Bob Other" }), newUser: false })),
    );
    await h.store.submitCode("bob@example.com", "123456");
    await settle();
  }

  /** The core's own fields that live as long as the page; any other must be as in a fresh store. */
  const PAGE_LONG_FIELDS = new Set([
    "state",
    "listeners",
    "session",
    "timers",
    "deps",
    "hooks",
    "unsubscribeLinks",
    "asking",
    "momentSeq",
    "modeChangedAt",
    "windowMode",
    "extensionReturn",
    "hoverHintShown",
    "blocksSeq",
    "slackTeamsSeq",
    "inputAt",
  ]);

  function corePart(h: Harness): Record<string, unknown> {
    return Object.fromEntries(Object.entries(coreOf(h.store)).filter(([key]) => !PAGE_LONG_FIELDS.has(key)));
  }

  it("is what a fresh store would have for the next account", async () => {
    const mia = await signedIn({
      friends: [friendLive("ann", { buckets: [[bucketOf(Date.now()), 900]] })],
      hello: { me: { state: "online", outPerMin: 0, buckets: [[bucketOf(Date.now()), 400]] }, dev: "dev-1" },
    });
    const live = mia.live;
    live.receive({ t: "req+", from: { id: "cy", displayName: "Cy Person" } });
    live.receive({ t: "st", id: "ann", state: "burning", outPerMin: 80 });
    live.receive({ t: "st", id: "ann", state: "online", outPerMin: 0 });
    live.receive({ t: "dl", id: "ann", ts: Date.now() });
    mia.chat.events.messages?.("!room-ann", [message]);
    mia.chat.events.incoming?.("!room-ann", message);
    mia.chat.events.unread?.("!room-ann", 1);
    mia.chat.events.typing?.("!room-ann", true);
    mia.chat.events.encrypted?.("!room-ann", true);
    mia.store.openChat("ann");
    mia.store.typingChanged("hello", "ann");
    await mia.store.startRecording("ann", "chat");
    vi.advanceTimersByTime(1_000);
    await settle();
    mia.store.signOut();

    const fresh = harness();
    fresh.store.launch();
    await settle();
    await Promise.all([bobSignsIn(mia), bobSignsIn(fresh)]);

    expect(accountPart(mia)).toEqual(accountPart(fresh));
    expect(sessionPart(mia)).toEqual(sessionPart(fresh));
    expect(corePart(mia)).toEqual(corePart(fresh));
  });
});
