import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { memoryKV, prefKey } from "../session";
import { coreOf, harness, saved, useClock } from "../test/storeHarness";
import type { State } from "./types";

beforeEach(() => useClock());
afterEach(() => vi.useRealTimers());

describe("construction", () => {
  it.each([
    ["island", true],
    ["messenger", true],
    ["tray", false],
  ] as const)("in the %s layout starts with visible %s and nothing running", (layout, visible) => {
    const h = harness({ layout });
    expect(h.state.phase).toBe("launching");
    expect(h.state.visible).toBe(visible);
    expect(h.state.front).toBe(true);
    expect(h.state.layout).toBe(layout);
    expect(h.lives).toHaveLength(0);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("reads the preferences, each with its default for anything else", () => {
    const kv = memoryKV();
    kv.setItem(prefKey("sound"), "off");
    kv.setItem(prefKey("offline"), "shown");
    kv.setItem(prefKey("listHeight"), "312.5");
    kv.setItem(prefKey("nudgedAt"), JSON.stringify({ "slack:U1": Date.now() - 1_000, "slack:U2": 0 }));
    const h = harness({ kv });
    expect(h.state.soundOn).toBe(false);
    expect(h.sounds.enabled).toBe(false);
    expect(h.state.showOffline).toBe(true);
    expect(h.state.listHeight).toBe(312.5);
    expect(h.state.nudge.nudgedAt).toEqual({ "slack:U1": Date.now() - 1_000 });

    const other = memoryKV();
    other.setItem(prefKey("sound"), "quiet");
    other.setItem(prefKey("offline"), "yes");
    other.setItem(prefKey("listHeight"), "-4");
    const d = harness({ kv: other });
    expect([d.state.soundOn, d.state.showOffline, d.state.listHeight]).toEqual([true, false, null]);
  });

  it.each([
    ["island", true, { hover: true, click: true }],
    ["island", false, { hover: false, click: false }],
    ["messenger", true, { hover: false, click: false }],
    ["tray", true, { hover: false, click: false }],
  ] as const)("hints in the %s layout with a fine pointer %s", (layout, pointer, hints) => {
    expect(harness({ layout, desktopPointer: pointer }).state.hints).toEqual(hints);
  });

  it("leaves out a hint already seen in this browser", () => {
    const kv = memoryKV();
    kv.setItem("ks.hint.hover", "1");
    expect(harness({ kv }).state.hints).toEqual({ hover: false, click: true });
  });
});

describe("set and subscribe", () => {
  it("replaces the record on every change, keeps untouched fields and notifies in order", () => {
    const h = harness();
    const calls: string[] = [];
    const first = () => calls.push("first");
    h.store.subscribe(first);
    h.store.subscribe(first);
    h.store.subscribe(() => calls.push("second"));
    const before = h.state;
    h.store.setListHeight(200);
    expect(h.state).not.toBe(before);
    expect(h.state.friends).toBe(before.friends);
    expect(calls).toEqual(["first", "second"]);
  });

  it("lets a listener change the state again, and the next listener reads the newest state", () => {
    const h = harness();
    const seen: Array<number | null> = [];
    h.store.subscribe(() => {
      if (h.state.listHeight === 100) h.store.setListHeight(150);
    });
    h.store.subscribe(() => seen.push(h.store.getState().listHeight));
    h.store.setListHeight(100);
    expect(seen).toEqual([150, 150]);
  });

  it("tells the listeners once per operation, nested ones included, and not at all for one that changed nothing", () => {
    const h = harness({ signedIn: saved() });
    const states: State[] = [];
    h.store.subscribe(() => states.push(h.store.getState()));
    // The start of a session sets the phase, the mode and the live channel's state, and starts the chat.
    h.store.launch();
    expect(states).toEqual([h.state]);
    expect(h.state.phase).toBe("ready");

    const c = coreOf(h.store);
    c.act(() => {
      c.set({ listHeight: 10 });
      h.store.setListHeight(20);
      expect(states).toHaveLength(1);
    });
    expect(states).toHaveLength(2);
    c.act(() => {});
    expect(states).toHaveLength(2);
  });

  it("stops notifying after unsubscribing", () => {
    const h = harness();
    const listener = vi.fn();
    const stop = h.store.subscribe(listener);
    stop();
    h.store.toggleOffline();
    expect(listener).not.toHaveBeenCalled();
  });

  it("hands out one derived object per state record", () => {
    const h = harness();
    const d = h.store.derived;
    expect(h.store.derived).toBe(d);
    h.store.setListHeight(null);
    expect(h.store.derived).not.toBe(d);
  });
});

describe("the toast", () => {
  it("clears after 2.4 s, and the same text again restarts the full time", () => {
    const h = harness();
    h.store.showToast("Hello");
    vi.advanceTimersByTime(2_000);
    h.store.showToast("Hello");
    vi.advanceTimersByTime(2_300);
    expect(h.state.toast).toBe("Hello");
    vi.advanceTimersByTime(100);
    expect(h.state.toast).toBeNull();
  });

  it("keeps a newer text when an older toast's timer would have fired", () => {
    const h = harness();
    h.store.showToast("First", 5_000);
    h.store.showToast("Second", 10_000);
    vi.advanceTimersByTime(5_000);
    expect(h.state.toast).toBe("Second");
  });
});

describe("preferences", () => {
  it("toggles sound, telling the player, storing it and ticking when it comes on", () => {
    const h = harness();
    h.store.toggleSound();
    expect([h.state.soundOn, h.sounds.enabled, h.kv.getItem(prefKey("sound"))]).toEqual([false, false, "off"]);
    expect(h.sounds.played).toEqual([]);
    h.store.toggleSound();
    expect([h.state.soundOn, h.sounds.enabled, h.kv.getItem(prefKey("sound"))]).toEqual([true, true, null]);
    expect(h.sounds.played).toEqual(["tick"]);
  });

  it("toggles Show offline", () => {
    const h = harness();
    h.store.toggleOffline();
    expect(h.kv.getItem(prefKey("offline"))).toBe("shown");
    h.store.toggleOffline();
    expect(h.kv.getItem(prefKey("offline"))).toBeNull();
  });

  it("stores the list height rounded and keeps it unrounded in the state", () => {
    const h = harness();
    h.store.setListHeight(240.6);
    expect(h.state.listHeight).toBe(240.6);
    expect(h.kv.getItem(prefKey("listHeight"))).toBe("241");
    h.store.setListHeight(null);
    expect(h.kv.getItem(prefKey("listHeight"))).toBeNull();
  });
});
