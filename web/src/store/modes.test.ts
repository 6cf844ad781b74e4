import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { bucketOf } from "@ambrel/protocol";
import { FakeBridge } from "../test/fakeBridge";
import { coreOf, friendLive, harness, settle, signedIn, useClock, type Harness } from "../test/storeHarness";
import { askAttention } from "./modes";
import { setMode, showLive } from "./operations";
import { dropBanner } from "./moments";
import type { Mode } from "./types";

beforeEach(() => useClock());
afterEach(() => vi.useRealTimers());

const NEWS = { who: "Ann", what: "is online", accent: "green", icon: "online" } as const;

function mode(h: Harness, m: Mode) {
  setMode(coreOf(h.store), m);
}

describe("hover", () => {
  it("peeks from rest, ignores a leave within 800 ms of the change, then folds 350 ms after leaving", async () => {
    const h = await signedIn({ desktopPointer: false });
    h.store.hover(true);
    expect(h.state.mode).toBe("peek");
    vi.advanceTimersByTime(500);
    h.store.hover(false);
    vi.advanceTimersByTime(2_000);
    expect(h.state.mode).toBe("peek");
    h.store.hover(false);
    vi.advanceTimersByTime(349);
    expect(h.state.mode).toBe("peek");
    vi.advanceTimersByTime(1);
    expect(h.state.mode).toBe("rest");
  });

  it("coming back within the leave time keeps the peek", async () => {
    const h = await signedIn({ desktopPointer: false });
    h.store.hover(true);
    vi.advanceTimersByTime(1_000);
    h.store.hover(false);
    vi.advanceTimersByTime(200);
    h.store.hover(true);
    vi.advanceTimersByTime(1_000);
    expect(h.state.mode).toBe("peek");
  });

  it("leaving the list folds it after 700 ms, but not while the status editor is open", async () => {
    const h = await signedIn({ desktopPointer: false });
    h.store.openList();
    vi.advanceTimersByTime(1_000);
    h.store.hover(false);
    vi.advanceTimersByTime(700);
    expect(h.state.mode).toBe("rest");

    h.store.openList();
    coreOf(h.store).set({ editingStatus: true });
    vi.advanceTimersByTime(1_000);
    h.store.hover(false);
    vi.advanceTimersByTime(5_000);
    expect(h.state.mode).toBe("list");
  });

  it("a leave timer does nothing once the island shows something else", async () => {
    const h = await signedIn({ desktopPointer: false });
    h.store.openList();
    vi.advanceTimersByTime(1_000);
    h.store.hover(false);
    mode(h, "board");
    vi.advanceTimersByTime(1_000);
    expect(h.state.mode).toBe("board");
  });

  it("does nothing outside the island, or signed out", async () => {
    const m = await signedIn({ layout: "messenger" });
    m.store.hover(true);
    expect(m.state.mode).toBe("list");
    const out = harness();
    out.store.launch();
    out.store.collapse();
    coreOf(out.store).set({ mode: "rest" });
    out.store.hover(true);
    expect(out.state.mode).toBe("rest");
  });
});

describe("the tray window", () => {
  it("folds a window mode to rest on closing and opens on it again", async () => {
    const h = await signedIn({ layout: "tray", desktopPointer: false, friends: [friendLive("ann")] });
    h.store.setVisible(true);
    expect(h.state.mode).toBe("list");
    mode(h, "settings");
    h.store.setVisible(false);
    expect(h.state.mode).toBe("rest");
    h.store.setVisible(true);
    expect(h.state.mode).toBe("settings");
  });

  it("reopens a chat whose friend is gone as the list", async () => {
    const h = await signedIn({ layout: "tray", desktopPointer: false, friends: [friendLive("ann")] });
    h.store.setVisible(true);
    h.store.openChat("ann");
    h.store.setVisible(false);
    h.live.receive({ t: "friend-", id: "ann" });
    h.store.setVisible(true);
    expect(h.state.mode).toBe("list");
  });

  it("keeps an island mode on closing, and a window mode an alert opened on", async () => {
    const h = await signedIn({ layout: "tray", desktopPointer: false, friends: [friendLive("ann")] });
    showLive(coreOf(h.store), NEWS);
    h.store.setVisible(false);
    expect(h.state.mode).toBe("live");
    h.store.openChat("ann");
    h.store.setVisible(true);
    expect(h.state.mode).toBe("chat");
  });

  it("opens on onboarding while signed out", () => {
    const h = harness({ layout: "tray" });
    h.store.launch();
    coreOf(h.store).set({ mode: "rest" });
    h.store.setVisible(true);
    expect(h.state.mode).toBe("onboarding");
  });

  it("flashes the taskbar button only while the window is open but behind", async () => {
    const desktop = new FakeBridge("tray");
    const h = await signedIn({ layout: "tray", desktop });
    const c = coreOf(h.store);
    askAttention(c);
    h.store.setVisible(true);
    askAttention(c);
    h.store.setFront(false);
    askAttention(c);
    expect(desktop.attentions).toBe(1);
  });
});

describe("visibility and the open chat", () => {
  it("marks the open chat read on opening, on coming in front and on becoming visible", async () => {
    const h = await signedIn({ layout: "tray", desktopPointer: false, friends: [friendLive("ann")] });
    h.store.setVisible(true);
    coreOf(h.store).set({ unread: { "!room-ann": 3 } });
    h.store.openChat("ann");
    expect(h.state.unread["!room-ann"]).toBe(0);
    h.store.setFront(false);
    h.store.setFront(true);
    h.store.setVisible(false);
    coreOf(h.store).set({ mode: "chat" });
    h.store.setVisible(true);
    expect(h.chat.readRooms).toEqual(["!room-ann", "!room-ann", "!room-ann"]);
  });

  it("loads earlier messages on opening a chat with fewer than 20, unless none are left", async () => {
    const h = await signedIn({ desktopPointer: false, friends: [friendLive("ann"), friendLive("bob")] });
    h.chat.events.messages("!room-ann", []);
    h.chat.more = false;
    h.store.openChat("ann");
    await settle();
    expect(h.chat.loadMoreCalls).toEqual(["!room-ann"]);
    expect(h.state.hasMore["!room-ann"]).toBe(false);
    h.store.openChat("ann");
    await settle();
    expect(h.chat.loadMoreCalls).toEqual(["!room-ann"]);
  });

  it("opened before the room's first list, leaves it to that list to say whether earlier messages exist", async () => {
    const h = await signedIn({ desktopPointer: false, friends: [friendLive("ann")] });
    // The chat service has not synced the room: it answers that nothing more can be loaded.
    h.chat.more = false;
    h.store.openChat("ann");
    await settle();
    expect(h.chat.loadMoreCalls).toEqual(["!room-ann"]);
    expect(h.state.hasMore["!room-ann"]).toBeUndefined();
    h.chat.more = true;
    h.chat.events.messages("!room-ann", []);
    h.chat.events.unread("!room-ann", 0);
    expect(h.state.hasMore["!room-ann"]).toBe(true);
  });

  it("asks for every rate while visible, reconnects and ticks on coming back", async () => {
    const h = await signedIn({ desktopPointer: false });
    h.store.setVisible(false);
    vi.advanceTimersByTime(10_000);
    h.store.setVisible(true);
    expect(h.live.interest.slice(-2)).toEqual(["summary", "full"]);
    expect(h.live.kicks).toBe(1);
    expect(h.state.now).toBe(Date.now());
  });
});

describe("layout changes", () => {
  it("switching from the island to the tray while peeking rests and closes the window state", async () => {
    const h = await signedIn();
    h.store.hover(true);
    h.store.setLayout("tray");
    expect([h.state.mode, h.state.visible, h.state.layout]).toEqual(["rest", false, "tray"]);
    expect(h.state.hints).toEqual({ hover: false, click: false });
    h.store.setFront(false);
    h.store.setLayout("island");
    expect([h.state.front, h.state.visible]).toEqual([true, false]);
    // Hovering has done the hover hint for good; the click hint applies in the island again.
    expect(h.state.hints).toEqual({ hover: false, click: true });
  });
});

describe("shellOpen, collapse and the right wing", () => {
  it("opens the list from the island and folds a pane, signed out showing onboarding", async () => {
    const h = await signedIn({ desktopPointer: false });
    h.store.shellOpen();
    expect(h.state.mode).toBe("list");
    h.store.shellOpen();
    expect(h.state.mode).toBe("rest");
    const out = harness();
    out.store.launch();
    coreOf(out.store).set({ mode: "rest" });
    out.store.shellOpen();
    expect(out.state.mode).toBe("onboarding");
  });

  it("collapse leaves onboarding and home alone and clears a message banner", async () => {
    const h = await signedIn({ desktopPointer: false, friends: [friendLive("ann")] });
    h.store.findFriends();
    h.store.collapse();
    expect(h.state.mode).toBe("onboarding");
    dropBanner(coreOf(h.store), "!room-ann", null);
    h.store.collapse();
    expect([h.state.mode, h.state.bannerRoom]).toEqual(["rest", null]);
  });

  it("shows the moment's friend, else the rival, else the leader while your score is unknown", async () => {
    const b = bucketOf(Date.now());
    const friends = [friendLive("ann", { buckets: [[b, 90]] }), friendLive("bob", { buckets: [[b, 20]] })];
    const h = await signedIn({ desktopPointer: false, friends });
    expect(h.store.rightWingFriendId()).toBe("ann");
    h.live.receive({ t: "sc", id: "me-id", b: [[b, 50]] });
    expect(h.store.rightWingFriendId()).toBe("ann");
    h.live.receive({ t: "sc", id: "me-id", b: [[b, 100]] });
    expect(h.store.rightWingFriendId()).toBe("ann");
    showLive(coreOf(h.store), { ...NEWS, friendId: "bob" });
    expect(h.store.rightWingFriendId()).toBe("bob");
    h.store.openRightWing();
    expect([h.state.mode, h.state.chatFriendId]).toEqual(["chat", "bob"]);
  });

  it("opens the list when the right wing has nobody", async () => {
    const h = await signedIn({ desktopPointer: false });
    h.store.openRightWing();
    expect(h.state.mode).toBe("list");
  });
});
