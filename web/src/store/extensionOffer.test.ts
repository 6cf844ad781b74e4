import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { memoryKV, prefKey } from "../session";
import { FakeBridge, FakeFeed } from "../test/fakeBridge";
import { held, ok, refuse } from "../test/fakeServer";
import { type HarnessOptions, settle, signedIn, useClock } from "../test/storeHarness";

beforeEach(() => useClock());
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const ASKED = prefKey("extensionAsked");

describe("whether to offer the extension", () => {
  type Case = HarnessOptions & { fed?: boolean; asked?: boolean };
  it.each<[string, Case, boolean]>([
    ["a browser that can add it", {}, true],
    ["a browser that cannot", { offerExtension: false }, false],
    ["the desktop shell", { desktop: new FakeBridge() }, false],
    ["a tab the extension already feeds", { tracker: new FakeFeed(), fed: true }, false],
    ["a browser that answered before", { asked: true }, false],
  ])("in %s", async (_, { fed, asked, ...options }, offered) => {
    const kv = memoryKV();
    if (asked) kv.setItem(ASKED, "1");
    const h = await signedIn({ kv, layout: "messenger", offerExtension: true, ...options });
    if (fed) options.tracker?.snapshots.emit({ state: "online", outPerMin: 0, buckets: [] });
    expect(h.store.shouldAskExtension()).toBe(offered);
  });
});

describe("the primer", () => {
  it("opens 2.5 s into a session on the buddy list in view, and closing counts as an answer", async () => {
    const h = await signedIn({ layout: "messenger", offerExtension: true });
    vi.advanceTimersByTime(2_499);
    expect(h.state.mode).toBe("list");
    vi.advanceTimersByTime(1);
    expect(h.state.mode).toBe("extension");
    h.store.closeExtension();
    expect([h.state.mode, h.kv.getItem(ASKED)]).toEqual(["list", "1"]);
    expect(h.store.shouldAskExtension()).toBe(false);
  });

  it("does not open over the resting island", async () => {
    const h = await signedIn({ layout: "island", offerExtension: true, desktopPointer: false });
    vi.advanceTimersByTime(2_500);
    expect(h.state.mode).toBe("rest");
  });

  it("returns to Settings when opened from there, else home", async () => {
    const h = await signedIn({ desktopPointer: false });
    h.server.on("GET /v1/blocks", ok({ blocks: [] }));
    h.store.openSettings();
    h.store.openExtension();
    h.store.closeExtension();
    expect(h.state.mode).toBe("settings");
    h.store.openList();
    h.store.openExtension();
    h.store.closeExtension();
    expect(h.state.mode).toBe("rest");
  });
});

describe("handing the extension a session", () => {
  const HELLO = { version: "1.2.0", browserId: "browser-0001", acct: null };
  const SESSION = ok({ session: "ext-session", userId: "me-id", deviceId: "KSEXT01" });

  it("after a random wait, asks the server and hands over the session with the server's address", async () => {
    vi.spyOn(Math, "random").mockReturnValue(0.5);
    const feed = new FakeFeed();
    const h = await signedIn({ layout: "messenger", tracker: feed });
    h.server.on("POST /v1/auth/extension", SESSION);
    feed.hellos.emit(HELLO);
    vi.advanceTimersByTime(749);
    await settle();
    expect(h.server.calls("POST /v1/auth/extension")).toHaveLength(0);
    vi.advanceTimersByTime(1);
    await settle();
    expect(h.server.calls("POST /v1/auth/extension")[0].body).toEqual({ browserId: "browser-0001", browser: "Chrome" });
    expect(feed.handedOver).toEqual([{ session: "ext-session", userId: "me-id", api: "https://ksd.test" }]);
  });

  it("asks nothing when the extension holds this account, or once a later hello says it does", async () => {
    const feed = new FakeFeed();
    const h = await signedIn({ layout: "messenger", tracker: feed });
    h.server.on("POST /v1/auth/extension", SESSION);
    feed.hellos.emit({ ...HELLO, acct: "me-id" });
    feed.hellos.emit(HELLO);
    feed.hellos.emit({ ...HELLO, acct: "me-id" });
    vi.advanceTimersByTime(1_500);
    await settle();
    expect(h.server.calls("POST /v1/auth/extension")).toHaveLength(0);
  });

  it("runs one hand-over at a time, and hands nothing over once signed out", async () => {
    const feed = new FakeFeed();
    const h = await signedIn({ layout: "messenger", tracker: feed });
    const answer = held();
    h.server.on("POST /v1/auth/extension", answer.handler);
    feed.hellos.emit(HELLO);
    feed.hellos.emit({ ...HELLO, browserId: "browser-0002" });
    vi.advanceTimersByTime(1_500);
    await settle();
    expect(h.server.calls("POST /v1/auth/extension")).toHaveLength(1);
    h.store.signOut();
    answer.answer(SESSION);
    await settle();
    expect(feed.handedOver).toEqual([]);
  });

  it("a failure is a console warning", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const feed = new FakeFeed();
    const h = await signedIn({ layout: "messenger", tracker: feed });
    h.server.on("POST /v1/auth/extension", refuse(500, "server_error"));
    feed.hellos.emit(HELLO);
    vi.advanceTimersByTime(1_500);
    await settle();
    expect(warn).toHaveBeenCalledWith("Ambrel: couldn't hand the browser extension a session", expect.anything());
    expect(feed.handedOver).toEqual([]);
  });
});
