import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ExtensionHello, TrackerSnapshot } from "./desktop";
import {
  EXTENSION_ID,
  ExtensionFeed,
  extensionFeed,
  extensionIds,
  parseHello,
  parseSnapshot,
  PING_MS,
  STALE_MS,
  type RuntimeLike,
} from "./extensionFeed";
import { FakeExtensionRuntime, FakeTrackerExtension } from "./test/fakeExtensionRuntime";
import { FakeVisibility } from "./test/fakeVisibility";

const ID_A = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
const ID_B = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
const ID_C = "cccccccccccccccccccccccccccccccc";

describe("extensionIds", () => {
  it("is the built-in id alone without settings", () => {
    expect(extensionIds({})).toEqual([EXTENSION_ID]);
    expect(EXTENSION_ID).toMatch(/^[a-p]{32}$/);
  });

  it("takes the listed ids in order, then the store listing's, then the built-in one, each once", () => {
    const env = {
      VITE_EXTENSION_IDS: ` ${ID_B} ,${ID_A},,${ID_B}, ${EXTENSION_ID}`,
      VITE_EXTENSION_URL: `https://store.example/detail/ambrel/${ID_C}?hl=en`,
    };
    expect(extensionIds(env)).toEqual([ID_B, ID_A, EXTENSION_ID, ID_C]);
  });

  it.each([
    ["too short", "a".repeat(31)],
    ["upper case", "A".repeat(32)],
    ["a letter past p", "q".repeat(32)],
    ["too long", "a".repeat(33)],
  ])("skips a listed id that is %s", (_, id) => {
    expect(extensionIds({ VITE_EXTENSION_IDS: id })).toEqual([EXTENSION_ID]);
  });

  it.each([
    [`https://store.example/detail/${ID_C}`, [ID_C]],
    [`https://store.example/detail/${ID_C}/reviews`, [ID_C]],
    [`https://store.example/detail/${ID_C}#top`, [ID_C]],
    [`https://store.example/detail/x${ID_C}`, []],
    [`https://store.example/detail/${ID_C}d`, []],
    [`https://store.example/${"a".repeat(33)}/${ID_B}`, [ID_B]],
  ])("finds the listing's id in %s", (url, found) => {
    expect(extensionIds({ VITE_EXTENSION_URL: url })).toEqual([...found, EXTENSION_ID]);
  });
});

describe("parseHello", () => {
  const hello = (fields: Record<string, unknown>) => ({ t: "hello", ...fields });
  const long = "x".repeat(64);

  it.each<[string, unknown, ExtensionHello | null]>([
    [
      "a full hello",
      hello({ version: "1.2", browserId: "abcd-1234", acct: "u1" }),
      { version: "1.2", browserId: "abcd-1234", acct: "u1" },
    ],
    [
      "no version and an empty acct",
      hello({ browserId: "ABCDEFGH", acct: "" }),
      { version: "", browserId: "ABCDEFGH", acct: null },
    ],
    ["a version that is not text", hello({ version: 2, browserId: long }), { version: "", browserId: long, acct: null }],
    ["a 7-character browser id", hello({ browserId: "abcdefg" }), null],
    ["a 65-character browser id", hello({ browserId: "x".repeat(65) }), null],
    ["an underscore in the browser id", hello({ browserId: "abcd_1234" }), null],
    ["a browser id that is not text", hello({ browserId: 12345678 }), null],
    ["another kind", { t: "snapshot", browserId: "abcd-1234" }, null],
    ["no object", "hello", null],
  ])("%s", (_, msg, expected) => {
    expect(parseHello(msg)).toEqual(expected);
  });
});

describe("parseSnapshot", () => {
  const msg = (snapshot: unknown) => ({ t: "snapshot", snapshot });

  it("takes only what the extension may say", () => {
    expect(
      parseSnapshot(
        msg({
          state: "vibing",
          outPerMin: 412.5,
          tool: "claude",
          model: "",
          surface: "web",
          away: true,
          app: true,
          own: "yes",
          extra: 1,
          buckets: [[100, 5], [101], [102, "3"], [103, Number.NaN], [104, 7, 1], "x", [105, 2]],
        }),
      ),
    ).toEqual({
      state: "vibing",
      outPerMin: 412.5,
      tool: "claude",
      buckets: [
        [100, 5],
        [105, 2],
      ],
      app: true,
    });
  });

  it.each<[string, unknown, number]>([
    ["text", "900", 0],
    ["negative", -5, 0],
    ["infinite", Number.POSITIVE_INFINITY, 0],
    ["missing", undefined, 0],
  ])("a rate that is %s gives %i", (_, outPerMin, rate) => {
    expect(parseSnapshot(msg({ state: "burning", outPerMin, buckets: [] }))?.outPerMin).toBe(rate);
  });

  it.each<[string, unknown]>([
    ["a snapshot without buckets", msg({ state: "idle", outPerMin: 0 })],
    ["buckets that are not a list", msg({ state: "idle", buckets: {} })],
    ["the state Burning", msg({ state: "Burning", buckets: [] })],
    ["no state", msg({ buckets: [] })],
    ["a snapshot that is not an object", msg("idle")],
    ["another kind", { t: "hello", snapshot: { state: "idle", buckets: [] } }],
    ["null", null],
  ])("drops %s", (_, message) => {
    expect(parseSnapshot(message)).toBeNull();
  });
});

describe("extensionFeed", () => {
  it("is made only in a Chromium-family browser with an id, and opens nothing", () => {
    const runtime = vi.fn(() => null);
    expect(extensionFeed([ID_A], runtime, false)).toBeNull();
    expect(extensionFeed([], runtime, true)).toBeNull();
    expect(extensionFeed([ID_A], runtime, true)).toBeInstanceOf(ExtensionFeed);
    expect(runtime).not.toHaveBeenCalled();
  });

  it("by default looks for the browser's chrome object", () => {
    expect(extensionFeed()).toBeNull();
    vi.stubGlobal("chrome", {});
    try {
      expect(extensionFeed()).toBeInstanceOf(ExtensionFeed);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

describe("ExtensionFeed", () => {
  let runtime: FakeExtensionRuntime;
  let page: FakeVisibility;

  beforeEach(() => {
    vi.useFakeTimers();
    runtime = new FakeExtensionRuntime();
    page = new FakeVisibility();
  });

  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  /** Lets the browser's messages and drops that are due now arrive. */
  const settle = () => vi.advanceTimersByTimeAsync(0);

  function makeFeed(ids: string[] = [ID_A], getRuntime: () => RuntimeLike | null = () => runtime) {
    return new ExtensionFeed(getRuntime, ids, page);
  }

  function subscribe(feed: ExtensionFeed) {
    const got: TrackerSnapshot[] = [];
    const stop = feed.onSnapshot((s) => got.push(s));
    return { got, stop };
  }

  function installed(id = ID_A, snapshot: Record<string, unknown> | null = null): FakeTrackerExtension {
    const extension = runtime.install(new FakeTrackerExtension(id));
    extension.snapshot = snapshot;
    return extension;
  }

  const vibing = { state: "vibing", outPerMin: 300, tool: "claude", buckets: [[100, 40]] };

  describe("retries", () => {
    it("tries each id in turn after 1, 2, 5, 15 and then every 60 s while nothing answers", async () => {
      const feed = makeFeed([ID_A, ID_B, ID_C]);
      subscribe(feed);
      expect(runtime.ports.map((p) => p.extensionId)).toEqual([ID_A]);
      await vi.advanceTimersByTimeAsync(1_000 + 2_000 + 5_000 + 15_000 + 60_000 + 60_000 + 60_000);
      const ports = runtime.ports;
      expect(ports.map((p) => p.extensionId)).toEqual([ID_A, ID_B, ID_C, ID_A, ID_B, ID_C, ID_A, ID_B]);
      expect(ports.slice(1).map((p, i) => p.openedAt - ports[i].openedAt)).toEqual([
        1_000, 2_000, 5_000, 15_000, 60_000, 60_000, 60_000,
      ]);
      expect(ports.every((p) => p.name === "tracker")).toBe(true);
      expect(runtime.uncheckedErrors).toEqual([]);
      expect(feed.connected).toBe(false);
    });

    it("without a runtime, waits the same way and keeps the id for when one appears", async () => {
      const lookups: number[] = [];
      let present = false;
      const feed = makeFeed([ID_A, ID_B], () => {
        lookups.push(Date.now());
        return present ? runtime : null;
      });
      subscribe(feed);
      await vi.advanceTimersByTimeAsync(1_000 + 2_000 + 5_000);
      expect(lookups.map((t) => t - lookups[0])).toEqual([0, 1_000, 3_000, 8_000]);
      present = true;
      await vi.advanceTimersByTimeAsync(15_000);
      expect(runtime.ports.map((p) => p.extensionId)).toEqual([ID_A]);
    });

    it("counts a connect that throws as a failure and moves on to the next id", async () => {
      const feed = makeFeed(["not-an-id", ID_B]);
      installed(ID_B, vibing);
      const { got } = subscribe(feed);
      expect(runtime.ports).toEqual([]);
      await vi.advanceTimersByTimeAsync(1_000);
      await settle();
      expect(runtime.port?.extensionId).toBe(ID_B);
      expect(got.map((s) => s.state)).toEqual(["vibing"]);
      expect(feed.connected).toBe(true);
    });

    it("retries a port that answered after 1 s with the same id, then moves on", async () => {
      const extension = installed(ID_A, vibing);
      const feed = makeFeed([ID_A, ID_B]);
      subscribe(feed);
      await settle();
      expect(feed.connected).toBe(true);
      runtime.uninstall(ID_A);
      await settle();
      expect(feed.connected).toBe(false);
      expect(extension.openPorts).toBe(0);
      await vi.advanceTimersByTimeAsync(999);
      expect(runtime.ports).toHaveLength(1);
      await vi.advanceTimersByTimeAsync(1);
      expect(runtime.ports.map((p) => p.extensionId)).toEqual([ID_A, ID_A]);
      await vi.advanceTimersByTimeAsync(2_000);
      expect(runtime.ports.map((p) => p.extensionId)).toEqual([ID_A, ID_A, ID_B]);
    });

    it("does not count a port that only said hello or sent bad snapshots as answered", async () => {
      const extension = installed(ID_A);
      const feed = makeFeed([ID_A, ID_B]);
      subscribe(feed);
      await settle();
      extension.broadcast({ t: "snapshot", snapshot: { state: "Burning", buckets: [] } });
      await settle();
      runtime.uninstall(ID_A);
      await settle();
      await vi.advanceTimersByTimeAsync(1_000);
      expect(runtime.port?.extensionId).toBe(ID_B);
    });

    it("connects at once when the tab comes back into view while a retry waits", async () => {
      const feed = makeFeed();
      subscribe(feed);
      await vi.advanceTimersByTimeAsync(1_000 + 2_000 + 5_000 + 15_000);
      expect(runtime.ports).toHaveLength(5);
      page.hide();
      await vi.advanceTimersByTimeAsync(10_000);
      installed(ID_A, vibing);
      page.show();
      expect(runtime.ports).toHaveLength(6);
      await settle();
      expect(feed.connected).toBe(true);
      await vi.advanceTimersByTimeAsync(60_000);
      expect(runtime.ports).toHaveLength(6);
    });

    it("ignores the tab coming into view while a port is open", async () => {
      installed(ID_A);
      subscribe(makeFeed());
      await settle();
      page.hide();
      page.show();
      expect(runtime.ports).toHaveLength(1);
    });
  });

  describe("snapshots", () => {
    it("delivers accepted snapshots in the page's form and ignores the rest", async () => {
      const extension = installed(ID_A, { ...vibing, surface: "web", away: true });
      const feed = makeFeed();
      const { got } = subscribe(feed);
      expect(feed.connected).toBe(false);
      await settle();
      extension.broadcast({ t: "snapshot", snapshot: { state: "burning", outPerMin: 5 } });
      extension.broadcast({ t: "other" });
      extension.report({ state: "idle", outPerMin: "12", buckets: [[100, 41]], own: true });
      await settle();
      expect(got).toEqual([
        { state: "vibing", outPerMin: 300, tool: "claude", buckets: [[100, 40]] },
        { state: "idle", outPerMin: 0, buckets: [[100, 41]], own: true },
      ]);
    });

    it('asks with "get" every 20 s on the open port, and not when it connects', async () => {
      const extension = installed(ID_A);
      const { got } = subscribe(makeFeed());
      await settle();
      expect(runtime.port?.posted).toEqual([]);
      extension.snapshot = { state: "idle", buckets: [] };
      await vi.advanceTimersByTimeAsync(PING_MS);
      expect(runtime.port?.posted).toEqual([{ t: "get" }]);
      expect(got).toHaveLength(1);
      await vi.advanceTimersByTimeAsync(PING_MS);
      expect(extension.received).toEqual([{ t: "get" }, { t: "get" }]);
    });

    it("turns an active snapshot idle after 45 s of silence, with the same buckets", async () => {
      const extension = installed(ID_A, vibing);
      const { got } = subscribe(makeFeed());
      await settle();
      extension.snapshot = null;
      await vi.advanceTimersByTimeAsync(30_000);
      extension.broadcast({ t: "snapshot", snapshot: { ...vibing, buckets: [[100, 50]] } });
      await settle();
      await vi.advanceTimersByTimeAsync(STALE_MS - 1);
      expect(got).toHaveLength(2);
      await vi.advanceTimersByTimeAsync(1);
      expect(got.at(-1)).toEqual({ state: "idle", outPerMin: 0, buckets: [[100, 50]] });
      await vi.advanceTimersByTimeAsync(10 * STALE_MS);
      expect(got).toHaveLength(3);
    });

    it.each(["idle", "offline"])("leaves an %s snapshot as it is", async (state) => {
      const extension = installed(ID_A, { state, buckets: [] });
      const { got } = subscribe(makeFeed());
      await settle();
      extension.snapshot = null;
      await vi.advanceTimersByTimeAsync(10 * STALE_MS);
      expect(got).toHaveLength(1);
    });

    it("gives a new subscriber the kept snapshot at once and connects again after all had left", async () => {
      const extension = installed(ID_A, { state: "burning", outPerMin: 900, buckets: [] });
      const feed = makeFeed();
      const first = subscribe(feed);
      await settle();
      first.stop();
      await settle();
      expect(extension.openPorts).toBe(0);
      expect(page.listeners).toBe(0);
      await vi.advanceTimersByTimeAsync(PING_MS);
      expect(runtime.port?.posted).toEqual([]);

      extension.snapshot = null;
      const second = subscribe(feed);
      expect(second.got).toEqual(first.got);
      expect(runtime.ports).toHaveLength(2);
    });

    it("times a kept active snapshot again for what is left of its 45 s when a subscriber returns", async () => {
      const extension = installed(ID_A, vibing);
      const feed = makeFeed();
      const first = subscribe(feed);
      await settle();
      first.stop();
      extension.snapshot = null;
      await vi.advanceTimersByTimeAsync(STALE_MS - 10_000);
      const { got } = subscribe(feed);
      expect(got.map((s) => s.state)).toEqual(["vibing"]);
      await vi.advanceTimersByTimeAsync(10_000);
      expect(got.at(-1)).toEqual({ state: "idle", outPerMin: 0, buckets: [[100, 40]] });
    });

    it("gives a returning subscriber an active snapshot that went stale while nobody listened as idle", async () => {
      installed(ID_A, vibing);
      const feed = makeFeed();
      const first = subscribe(feed);
      await settle();
      first.stop();
      runtime.uninstall(ID_A);
      await vi.advanceTimersByTimeAsync(STALE_MS);
      expect(subscribe(feed).got).toEqual([{ state: "idle", outPerMin: 0, buckets: [[100, 40]] }]);
    });

    it("a subscriber that throws, even on the replay, stops neither the others nor the connection", async () => {
      const error = vi.spyOn(console, "error").mockImplementation(() => {});
      const extension = installed(ID_A, vibing);
      const feed = makeFeed();
      const first = subscribe(feed);
      await settle();
      first.stop();
      feed.onSnapshot(() => {
        throw new Error("view failed");
      });
      const after = subscribe(feed);
      expect(runtime.ports).toHaveLength(2);
      await settle();
      extension.report({ state: "idle", buckets: [] });
      await settle();
      expect(after.got.map((s) => s.state)).toEqual(["vibing", "vibing", "idle"]);
      const hellos: ExtensionHello[] = [];
      expect(() =>
        feed.onHello(() => {
          throw new Error("view failed");
        }),
      ).not.toThrow();
      feed.onHello((h) => hellos.push(h));
      expect(hellos).toHaveLength(1);
      expect(error).toHaveBeenCalledTimes(4);
    });

    it("closes only when the last subscriber leaves, and an unsubscribe twice changes nothing", async () => {
      const extension = installed(ID_A);
      const feed = makeFeed();
      const a = subscribe(feed);
      const b = subscribe(feed);
      await settle();
      a.stop();
      a.stop();
      await settle();
      expect(extension.openPorts).toBe(1);
      b.stop();
      await settle();
      expect(extension.openPorts).toBe(0);
    });
  });

  describe("hellos and the session hand-over", () => {
    it("passes accepted hellos on, replays the newest, and forgets it when the port drops", async () => {
      const extension = installed(ID_A);
      extension.acct = "";
      const feed = makeFeed();
      subscribe(feed);
      const hellos: ExtensionHello[] = [];
      feed.onHello((h) => hellos.push(h));
      await settle();
      extension.broadcast({ t: "hello", browserId: "short7x" });
      extension.broadcast({ t: "hello", browserId: "under_score" });
      await settle();
      expect(hellos).toEqual([{ version: "1.4.0", browserId: "brw-7f3a9c21", acct: null }]);

      const late: ExtensionHello[] = [];
      feed.onHello((h) => late.push(h));
      expect(late).toEqual(hellos);

      runtime.uninstall(ID_A);
      await settle();
      const afterDrop: ExtensionHello[] = [];
      feed.onHello((h) => afterDrop.push(h));
      expect(afterDrop).toEqual([]);
    });

    it("hands a session over and forgets it on the open port, in the fields' order", async () => {
      const extension = installed(ID_A);
      const feed = makeFeed();
      subscribe(feed);
      const hellos: ExtensionHello[] = [];
      feed.onHello((h) => hellos.push(h));
      await settle();
      feed.handOver("rs_123", "u1", "https://api.example");
      await settle();
      expect(JSON.stringify(runtime.port?.posted[0])).toBe(
        '{"t":"session","session":"rs_123","userId":"u1","api":"https://api.example"}',
      );
      expect(extension.sessions).toEqual([{ session: "rs_123", userId: "u1", api: "https://api.example" }]);
      expect(hellos.map((h) => h.acct)).toEqual([null, "u1"]);

      feed.forget("u1");
      await settle();
      expect(runtime.port?.posted[1]).toEqual({ t: "forget", userId: "u1" });
      expect(hellos.map((h) => h.acct)).toEqual([null, "u1", null]);
    });

    it("sends nothing and throws nothing while no port is open", async () => {
      const feed = makeFeed();
      expect(() => feed.handOver("rs_1", "u1", "https://api.example")).not.toThrow();
      const { stop } = subscribe(feed);
      await settle();
      expect(runtime.port?.open).toBe(false);
      feed.handOver("rs_1", "u1", "https://api.example");
      feed.forget("u1");
      stop();
      expect(runtime.ports.flatMap((p) => p.posted)).toEqual([]);
    });
  });
});
