import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ChatMessage, IncomingReaction } from "../chat";
import { FakeBridge } from "../test/fakeBridge";
import { friendLive, type Harness, type HarnessOptions, signedIn, T0, useClock } from "../test/storeHarness";

beforeEach(() => useClock());
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const ROOM = "!room-ann";

function message(id: string, more: Partial<ChatMessage> = {}): ChatMessage {
  return { id, kind: "text", text: id, own: false, ts: T0, pending: false, failed: false, ...more };
}

const tapback = (text = "hi"): IncomingReaction => ({ key: "❤️", message: message(text, { own: true }) });

function withAnn(options: HarnessOptions = {}) {
  return signedIn({ desktopPointer: false, friends: [friendLive("ann", { displayName: "Ann Lee" })], ...options });
}

/** Ann's chat open and read on a visible page. */
async function readingAnn(options: HarnessOptions = {}) {
  const h = await withAnn({ layout: "messenger", ...options });
  h.store.openChat("ann");
  return h;
}

describe("room lists", () => {
  it("replace the room's list and mark it read while you read it", async () => {
    const h = await readingAnn();
    const list = [message("a")];
    h.chat.events.messages(ROOM, list);
    expect(h.state.messages[ROOM]).toBe(list);
    expect(h.chat.readRooms.filter((r) => r === ROOM).length).toBeGreaterThan(0);
  });

  it("tell the server each delivery point that moves on, and keep them for the next hello", async () => {
    const h = await withAnn();
    const { events } = h.chat;
    events.messages(ROOM, [message("a", { ts: T0 - 10 }), message("mine", { own: true, ts: T0 + 5 }), message("b", { ts: T0 })]);
    events.messages(ROOM, [message("a", { ts: T0 - 10 })]);
    events.messages(ROOM, [message("p", { ts: T0 + 50, pending: true }), message("u", { ts: T0 + 60, kind: "undecryptable" })]);
    expect(h.live.deliveredSent).toEqual([[[ROOM, T0]]]);
    h.live.drop();
    events.messages(ROOM, [message("c", { ts: T0 + 100 })]);
    expect(h.live.deliveredSent).toHaveLength(1);
    h.live.hello({ friends: [friendLive("ann")] });
    expect(h.live.deliveredSent.at(-1)).toEqual([[ROOM, T0 + 100]]);
  });
});

describe("live arrivals", () => {
  it("a nudge alerts even in the chat you are reading", async () => {
    const h = await readingAnn();
    h.chat.events.incoming(ROOM, message("n", { kind: "nudge" }));
    expect([h.state.shake, h.state.flare, h.sounds.played, h.state.toast]).toEqual([
      1,
      { n: 1, accent: "blue" },
      ["nudged"],
      "Ann nudged you",
    ]);
  });

  it("a nudge on the island is a moment of 3.4 s", async () => {
    const h = await withAnn();
    h.chat.events.incoming(ROOM, message("n", { kind: "nudge" }));
    expect(h.state.liveMoment).toMatchObject({ who: "Ann", what: "nudged you", accent: "blue", icon: "zap", friendId: "ann" });
    vi.advanceTimersByTime(3_399);
    expect(h.state.mode).toBe("live");
    vi.advanceTimersByTime(1);
    expect(h.state.mode).toBe("rest");
  });

  it("a message in the chat you are reading makes no sound and no banner", async () => {
    const h = await readingAnn();
    h.chat.events.incoming(ROOM, message("a"));
    expect([h.sounds.played, h.state.bannerRoom, h.store.voiceReplyFriend]).toEqual([[], null, null]);
  });

  it("a message drops the banner on the resting island; a second one restarts its fold", async () => {
    const h = await withAnn();
    h.chat.events.incoming(ROOM, message("a"));
    expect([h.state.mode, h.state.bannerRoom, h.sounds.played]).toEqual(["message", ROOM, ["ding"]]);
    vi.advanceTimersByTime(8_000);
    h.chat.events.incoming(ROOM, message("b"));
    vi.advanceTimersByTime(8_999);
    expect(h.state.mode).toBe("message");
    vi.advanceTimersByTime(1);
    expect(h.state.mode).toBe("rest");
  });

  it.each([
    ["typing in the banner", (h: Harness) => h.store.engageBanner()],
    ["recording a reply", (h: Harness) => void h.store.startRecording("ann", "alert")],
  ])("while %s, another message does not re-time the banner", async (_, answering) => {
    const h = await withAnn();
    h.chat.events.incoming(ROOM, message("a"));
    answering(h);
    vi.advanceTimersByTime(5_000);
    h.chat.events.incoming(ROOM, message("b"));
    vi.advanceTimersByTime(60_000);
    expect(h.state.mode).toBe("message");
  });

  it("a busy island is not interrupted, and a message takes over a tapback's banner", async () => {
    const h = await withAnn();
    h.store.openList();
    h.chat.events.incoming(ROOM, message("a"));
    expect([h.state.mode, h.store.voiceReplyFriend?.id]).toEqual(["list", "ann"]);
    h.store.collapse();
    h.chat.events.reaction?.(ROOM, tapback());
    expect(h.state.bannerReaction).not.toBeNull();
    h.chat.events.incoming(ROOM, message("b"));
    expect([h.state.mode, h.state.bannerRoom, h.state.bannerReaction]).toEqual(["message", ROOM, null]);
  });

  it("flashes the taskbar button of an open window behind other programs", async () => {
    const desktop = new FakeBridge("tray");
    const h = await withAnn({ layout: "tray", desktop });
    h.store.setVisible(true);
    h.store.setFront(false);
    h.chat.events.incoming(ROOM, message("a"));
    expect(desktop.attentions).toBe(1);
  });

  it("ignores rooms of nobody it knows", async () => {
    const h = await withAnn();
    h.chat.events.incoming("!elsewhere", message("a"));
    h.chat.events.reaction?.("!elsewhere", tapback());
    expect([h.sounds.played, h.state.mode]).toEqual([[], "rest"]);
  });
});

describe("tapbacks on your messages", () => {
  it("drop their banner on a free island", async () => {
    const h = await withAnn();
    const reaction = tapback();
    h.chat.events.reaction?.(ROOM, reaction);
    expect([h.state.mode, h.state.bannerRoom, h.state.bannerReaction, h.sounds.played]).toEqual([
      "message",
      ROOM,
      reaction,
      ["tapback"],
    ]);
  });

  it("are a toast of 4 s over a message banner and in the messenger, and nothing in the chat you read", async () => {
    const h = await withAnn();
    h.chat.events.incoming(ROOM, message("a"));
    h.chat.events.reaction?.(ROOM, tapback("see you at six"));
    expect([h.state.bannerReaction, h.state.toast]).toEqual([null, "Ann ❤️ your message: “see you at six”"]);
    vi.advanceTimersByTime(3_999);
    expect(h.state.toast).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(h.state.toast).toBeNull();

    const tab = await readingAnn();
    tab.chat.events.reaction?.(ROOM, tapback());
    expect([tab.sounds.played, tab.state.toast]).toEqual([[], null]);
    tab.store.backToList();
    tab.chat.events.reaction?.(ROOM, tapback());
    expect(tab.state.toast).toBe("Ann ❤️ your message: “hi”");
  });
});

describe("counts and flags", () => {
  it("unread counts learn whether earlier messages exist, and are 0 for the chat you read", async () => {
    const h = await withAnn();
    h.chat.more = false;
    h.chat.events.unread(ROOM, 4);
    expect([h.state.unread[ROOM], h.state.hasMore[ROOM]]).toEqual([4, false]);
    const before = h.state;
    h.chat.events.unread(ROOM, 4);
    expect(h.state).toBe(before);
    const tab = await readingAnn();
    tab.chat.events.unread(ROOM, 4);
    expect(tab.state.unread[ROOM]).toBe(0);
  });

  it("typing, sync, encryption flags and a crypto engine that did not start", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const h = await withAnn();
    const { events } = h.chat;
    events.typing(ROOM, true);
    events.encrypted?.(ROOM, true);
    events.syncState(true);
    const synced = h.state;
    events.syncState(true);
    expect(h.state).toBe(synced);
    events.crypto(false, "no WebAssembly");
    expect([h.state.typing[ROOM], h.state.encrypted[ROOM], h.state.chatReady, h.state.crypto]).toEqual([
      true,
      true,
      true,
      { ok: false, reason: "no WebAssembly" },
    ]);
    expect(warn).toHaveBeenCalledWith(
      "Ambrel: end-to-end encryption unavailable here; unencrypted chats still work.",
      "no WebAssembly",
    );
  });

  it("nothing a stopped chat service reports reaches the state", async () => {
    const h = await withAnn();
    const old = h.chat;
    h.store.signOut();
    old.events.messages(ROOM, [message("late")]);
    old.events.unread(ROOM, 3);
    old.events.syncState(true);
    expect([h.state.messages, h.state.unread, h.state.chatReady]).toEqual([{}, {}, false]);
  });
});

describe("the encryption state", () => {
  it("a new key shows the recovery step once, over what the island was doing", async () => {
    const h = await withAnn();
    h.chat.events.e2ee?.({ kind: "new-key", recoveryKey: "EsTc 1111" });
    expect([h.state.e2ee.kind, h.state.mode, h.state.signIn]).toEqual(["new-key", "onboarding", { step: "recovery" }]);
    h.store.confirmRecoverySaved();
    expect([h.state.e2ee, h.state.mode]).toEqual([{ kind: "ready", backup: true }, "list"]);
  });
});
