// Tests of the injected bridge script over a fake host: the wait for the host, starting values against
// events in either order, held links and snapshots, the style, and what each method sends.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeHost, fakeWindow, runScript, scriptText, settle, type FakeWindow } from "./fake_page";

type Bridge = Record<string, (...args: unknown[]) => unknown> & { style: string; platform: string };

const STARTING_COMMANDS = ["current_snapshot", "take_links", "window_open", "window_front", "get_style"];

/** `server` is the JavaScript literal the shell puts in for the server's address. */
function loadBridge(style = "tray", host: FakeHost | null = new FakeHost(), server = "null") {
  const page = fakeWindow(host ? { __ambrelHost: host } : {});
  runScript(page, scriptText("./bridge.js", { __STYLE__: style, __SERVER_URL__: server }));
  return { page, host: host as FakeHost, bridge: page.ambrelDesktop as Bridge };
}

/** Answers the set-up's starting commands with nothing known yet. */
async function answerStart(host: FakeHost, style = "tray") {
  host.reply("current_snapshot", null);
  host.reply("take_links", []);
  host.reply("window_open", false);
  host.reply("window_front", false);
  host.reply("get_style", style);
  await settle();
}

const SNAPSHOT = { state: "burning", outPerMin: 900, tool: "codex", model: null, surface: null, buckets: [], away: false };

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("the bridge's set-up", () => {
  it("defines the global's members in order with the start-up style", () => {
    const { bridge } = loadBridge("notch");
    expect(Object.keys(bridge)).toEqual([
      "platform",
      "style",
      "serverUrl",
      "setStyle",
      "onStyle",
      "setIslandSize",
      "hideIsland",
      "openWindow",
      "closeWindow",
      "attention",
      "onOpen",
      "onAway",
      "onSnapshot",
      "onLink",
      "openExternal",
      "setTray",
      "onVisibility",
      "onFront",
      "log",
    ]);
    expect(bridge.platform).toBe("windows");
    expect(bridge.style).toBe("notch");
  });

  it("listens to every event and asks for the starting values once, in order, without waiting", () => {
    const { host } = loadBridge();
    expect(host.listened()).toEqual([
      "kestrune://snapshot",
      "kestrune://links",
      "kestrune://visibility",
      "kestrune://front",
      "kestrune://style",
      "kestrune://open",
      "kestrune://away",
    ]);
    expect(host.invocations.map((c) => c.name)).toEqual(STARTING_COMMANDS);
  });

  it("waits for a host that comes 3 s late, with the method calls made before it", () => {
    const host = new FakeHost();
    const { page, bridge } = loadBridge("tray", null);
    bridge.openWindow();
    vi.advanceTimersByTime(2_975);
    expect(host.invocations).toEqual([]);
    page.__ambrelHost = host;
    vi.advanceTimersByTime(25);
    expect(host.invocations.map((c) => c.name).sort()).toEqual([...STARTING_COMMANDS, "open_window"].sort());
  });

  it("drops a call after 200 retries, and a later call starts a fresh wait", () => {
    const host = new FakeHost();
    const { page, bridge } = loadBridge("tray", null);
    bridge.attention();
    vi.advanceTimersByTime(200 * 25);
    expect(vi.getTimerCount()).toBe(0);
    page.__ambrelHost = host;
    bridge.hideIsland();
    vi.advanceTimersByTime(10_000);
    expect(host.invocations.map((c) => c.name)).toEqual(["hide_island"]);
  });

  it("treats a host object without its command part as absent", () => {
    const { page, bridge } = loadBridge("tray", null);
    page.__ambrelHost = { listen: () => undefined } as unknown as FakeHost;
    bridge.log("x");
    expect(vi.getTimerCount()).toBeGreaterThan(0);
  });

  it("reports the page's uncaught errors through log", () => {
    const { page, host } = loadBridge();
    page.dispatchError("boom");
    expect(host.calls("log").map((c) => c.args)).toEqual([{ msg: "error: boom" }]);
  });
});

describe("starting values against events", () => {
  it("keeps the event's snapshot when it comes before the reply", async () => {
    const { host, bridge } = loadBridge();
    host.emit("kestrune://snapshot", SNAPSHOT);
    host.reply("current_snapshot", { ...SNAPSHOT, outPerMin: 1 });
    await settle();
    const seen: unknown[] = [];
    bridge.onSnapshot((s: unknown) => seen.push(s));
    expect(seen).toEqual([SNAPSHOT]);
  });

  it("takes the reply when no event came, and never a null one", async () => {
    const a = loadBridge();
    a.host.reply("current_snapshot", SNAPSHOT);
    await settle();
    const seenA: unknown[] = [];
    a.bridge.onSnapshot((s: unknown) => seenA.push(s));
    expect(seenA).toEqual([SNAPSHOT]);

    const b = loadBridge();
    b.host.reply("current_snapshot", null);
    await settle();
    const seenB: unknown[] = [];
    b.bridge.onSnapshot((s: unknown) => seenB.push(s));
    expect(seenB).toEqual([]);
    b.host.emit("kestrune://snapshot", SNAPSHOT);
    expect(seenB).toEqual([SNAPSHOT]);
  });

  it.each([
    ["visibility", "kestrune://visibility", "window_open", "onVisibility"],
    ["front", "kestrune://front", "window_front", "onFront"],
  ])("keeps the %s event's false over a later reply of true", async (_, event, commandName, subscription) => {
    const { host, bridge } = loadBridge();
    const seen: unknown[] = [];
    bridge[subscription]((v: unknown) => seen.push(v));
    host.emit(event, false);
    host.reply(commandName, true);
    await settle();
    expect(seen).toEqual([false]);
    const late: unknown[] = [];
    bridge[subscription]((v: unknown) => late.push(v));
    expect(late).toEqual([false]);
  });

  it("fills the visibility from the reply, as a flag, and replays nothing before it is known", async () => {
    const { host, bridge } = loadBridge();
    const early: unknown[] = [];
    bridge.onVisibility((v: unknown) => early.push(v));
    expect(early).toEqual([]);
    host.reply("window_open", 1);
    await settle();
    host.emit("kestrune://visibility", 0);
    expect(early).toEqual([true, false]);
  });
});

describe("links", () => {
  it("holds links for the first subscriber only, and gives later links to everyone", async () => {
    const { host, bridge } = loadBridge();
    host.reply("take_links", ["kestrune://invite/a", "kestrune://invite/b"]);
    await settle();
    const first: string[] = [];
    const second: string[] = [];
    bridge.onLink((l: string) => first.push(l));
    expect(first).toEqual(["kestrune://invite/a", "kestrune://invite/b"]);
    bridge.onLink((l: string) => second.push(l));
    expect(second).toEqual([]);

    host.emit("kestrune://links", null);
    expect(host.calls("take_links")).toHaveLength(2);
    host.reply("take_links", ["kestrune://signin?token=t"]);
    await settle();
    expect(first).toEqual(["kestrune://invite/a", "kestrune://invite/b", "kestrune://signin?token=t"]);
    expect(second).toEqual(["kestrune://signin?token=t"]);
  });

  it("counts a null reply as no links", async () => {
    const { host, bridge } = loadBridge();
    host.reply("take_links", null);
    await settle();
    const seen: string[] = [];
    bridge.onLink((l: string) => seen.push(l));
    expect(seen).toEqual([]);
  });

  it("loses no held link nor snapshot when a subscriber throws on the first", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { host, bridge } = loadBridge();
    host.reply("take_links", ["kestrune://invite/a", "kestrune://invite/b", "kestrune://invite/c"]);
    host.reply("current_snapshot", SNAPSHOT);
    await settle();
    const seen: string[] = [];
    bridge.onLink((l: string) => {
      seen.push(l);
      if (l.endsWith("/a")) throw new Error("first");
    });
    expect(seen).toEqual(["kestrune://invite/a", "kestrune://invite/b", "kestrune://invite/c"]);
    expect(() =>
      bridge.onSnapshot(() => {
        throw new Error("snapshot");
      }),
    ).not.toThrow();
    expect(error).toHaveBeenCalledTimes(2);
  });
});

describe("deliveries", () => {
  it("calls every subscriber in order when one throws, and stops calling an unsubscribed one", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { host, bridge } = loadBridge();
    const calls: string[] = [];
    bridge.onSnapshot(() => {
      calls.push("a");
      throw new Error("a");
    });
    const stop = bridge.onSnapshot(() => calls.push("b")) as () => void;
    bridge.onSnapshot(() => calls.push("c"));
    host.emit("kestrune://snapshot", SNAPSHOT);
    stop();
    host.emit("kestrune://snapshot", SNAPSHOT);
    expect(calls).toEqual(["a", "b", "c", "a", "c"]);
  });

  it("signals open and away with no value and replays neither", () => {
    const { host, bridge } = loadBridge();
    host.emit("kestrune://open", null);
    const seen: Array<[string, number]> = [];
    bridge.onOpen((...args: unknown[]) => seen.push(["open", args.length]));
    bridge.onAway((...args: unknown[]) => seen.push(["away", args.length]));
    host.emit("kestrune://away", null);
    host.emit("kestrune://open", null);
    expect(seen).toEqual([
      ["away", 0],
      ["open", 0],
    ]);
  });
});

describe("the style", () => {
  it("takes a different style from the reply after a reload, ignoring names it does not know", async () => {
    const { host, bridge } = loadBridge("tray");
    const seen: string[] = [];
    bridge.onStyle((s: string) => seen.push(s));
    await answerStart(host, "notch");
    expect(bridge.style).toBe("notch");
    for (const payload of ["Tray", "", "notch", null, 1]) host.emit("kestrune://style", payload);
    host.emit("kestrune://style", "tray");
    expect(seen).toEqual(["notch", "tray"]);
    expect(bridge.style).toBe("tray");
  });

  it("changes nothing itself when asked for a style", () => {
    const { host, bridge } = loadBridge("tray");
    bridge.setStyle("notch");
    expect(bridge.style).toBe("tray");
    expect(host.calls("set_style").map((c) => c.args)).toEqual([{ style: "notch" }]);
  });
});

describe("methods", () => {
  it.each([
    ["setStyle", [7], "set_style", { style: "7" }],
    ["setIslandSize", [300.5, 37], "set_island_size", { width: 300.5, height: 37 }],
    [
      "setIslandSize",
      [560, 121, { x: 180, y: 0, width: 200.5, height: 37 }],
      "set_island_size",
      { width: 560, height: 121, shapeX: 180, shapeY: 0, shapeWidth: 200.5, shapeHeight: 37 },
    ],
    ["hideIsland", [], "hide_island", undefined],
    ["openWindow", [], "open_window", undefined],
    ["closeWindow", [], "close_window", undefined],
    ["attention", [], "attention", undefined],
    ["openExternal", [new URL("https://example.org/a")], "open_external", { url: "https://example.org/a" }],
    ["setTray", [{ glow: "ember", tooltip: "Ambrel" }], "set_tray", { glow: "ember", tooltip: "Ambrel" }],
    ["setTray", [{ glow: "", tooltip: 42 }], "set_tray", { glow: null, tooltip: "42" }],
    ["setTray", [{ tooltip: "Ambrel" }], "set_tray", { glow: null, tooltip: "Ambrel" }],
    ["log", [{ toString: () => "two\nlines" }], "log", { msg: "two\nlines" }],
  ])("%s%j invokes %s with %j and returns nothing", (method, args, commandName, expected) => {
    const { host, bridge } = loadBridge();
    expect(bridge[method](...args)).toBeUndefined();
    const calls = host.calls(commandName);
    expect(calls).toHaveLength(1);
    expect(calls[0].args).toEqual(expected);
  });
});
