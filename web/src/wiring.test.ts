import { describe, expect, it } from "vitest";
import { attachToShell, createApp, layoutFor } from "./app";
import { memoryKV } from "./session";
import type { Mode, State } from "./store";
import { coreOf } from "./store/store";
import { RecordingBridge } from "./test/recordingBridge";

/** A store made by createApp inside a recording shell, the glue attached, at rest in the given layout. */
function shellApp(style: "tray" | "notch", patch: Partial<State> = {}) {
  const bridge = new RecordingBridge(style);
  const store = createApp({
    ksdUrl: "https://ksd.test/",
    storage: memoryKV(),
    pendingStorage: memoryKV(),
    desktop: bridge,
    layout: layoutFor(style),
  });
  const core = coreOf(store);
  core.set({ phase: "ready", ...patch });
  const detach = attachToShell(store);
  const set = (p: Partial<State>) => core.set(p);
  const commands = () => bridge.calls.map(([name]) => name).filter((n) => n !== "setTray");
  return { bridge, store, set, detach, commands };
}

describe("layoutFor", () => {
  it.each([
    ["notch", "island"],
    ["tray", "tray"],
    [undefined, "tray"],
    [null, "tray"],
  ] as const)("%s gives %s", (style, layout) => expect(layoutFor(style)).toBe(layout));
});

describe("createApp", () => {
  it("takes an explicit none as no shell and no feed, even with a bridge on the page", () => {
    (globalThis as { window?: unknown }).window = { ambrelDesktop: new RecordingBridge("tray") };
    try {
      const store = createApp({ storage: memoryKV(), pendingStorage: memoryKV(), desktop: null, tracker: null });
      expect(store.desktop).toBeNull();
      expect(createApp({ storage: memoryKV(), pendingStorage: memoryKV() }).desktop).not.toBeNull();
    } finally {
      delete (globalThis as { window?: unknown }).window;
    }
  });
});

describe("attachToShell", () => {
  it("in the notch style ignores visibility from the shell; a style change to tray lets it apply, back to notch shows the island", () => {
    const { bridge, store } = shellApp("notch", { visible: true });
    bridge.emitEvent("visibility", false);
    expect(store.getState().visible).toBe(true);
    bridge.emitEvent("style", "tray");
    expect(store.layout).toBe("tray");
    bridge.emitEvent("visibility", false);
    expect(store.getState().visible).toBe(false);
    bridge.emitEvent("style", "notch");
    expect(store.layout).toBe("island");
    expect(store.getState().visible).toBe(true);
  });

  it.each<[string, Partial<State>, Array<[Mode, Partial<State>?]>, string[]]>([
    [
      "an alert that ends while the window is closed hides the island once",
      { visible: false },
      [["live"], ["rest"], ["peek"]],
      ["hideIsland"],
    ],
    ["a click on the alert opens the window on it", { visible: false }, [["message"], ["chat"]], ["openWindow"]],
    ["folding the open window's list tucks it away", { visible: true, mode: "list" }, [["rest"]], ["closeWindow"]],
    ["moving inside the open window changes nothing", { visible: true, mode: "list" }, [["chat"], ["settings"]], []],
  ])("tray style: %s", (_what, start, steps, expected) => {
    const { set, commands } = shellApp("tray", start);
    for (const [mode, extra] of steps) set({ mode, ...extra });
    expect(commands()).toEqual(expected);
  });

  it("sends the tray state at attach time and again only when its glow or tooltip changes", () => {
    const { bridge, set } = shellApp("tray", { visible: true, mode: "list" });
    expect(bridge.callsOf("setTray")).toHaveLength(1);
    set({ mode: "chat" });
    set({ toast: "hello" });
    expect(bridge.callsOf("setTray")).toHaveLength(1);
  });

  it("detaches every subscription", () => {
    const { bridge, store, set, detach, commands } = shellApp("tray", { visible: false });
    detach();
    set({ mode: "live" });
    set({ mode: "rest" });
    bridge.emitEvent("visibility", true);
    expect(commands()).toEqual([]);
    expect(store.getState().visible).toBe(false);
  });

  it("does nothing without a bridge", () => {
    const store = createApp({ storage: memoryKV(), pendingStorage: memoryKV(), desktop: null });
    expect(() => attachToShell(store)()).not.toThrow();
  });
});
