import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { bucketOf, type Activity } from "@ambrel/protocol";
import { prefKey } from "../session";
import { verbFor } from "../verbs";
import { FakeBridge, FakeFeed } from "../test/fakeBridge";
import { friendLive, signedIn, useClock, type Harness } from "../test/storeHarness";
import { cameOnline, shouldAnnounceBurn, shouldAnnounceOnline } from "./standings";

beforeEach(() => useClock());
afterEach(() => vi.useRealTimers());

const MIN = 60_000;
const BURN_30 = 30 * MIN;
const bucket = () => bucketOf(Date.now());

/** A friend's status frame. */
function st(h: Harness, id: string, state: Activity, outPerMin = 0) {
  h.live.receive({ t: "st", id, state, outPerMin });
}

/** Lets a moment run out so the island rests again. */
function rest() {
  vi.advanceTimersByTime(4_000);
}

describe("the announcement rules", () => {
  it.each([
    [undefined, 0, true],
    [0, BURN_30 - 1, false],
    [0, BURN_30, true],
  ])("burn after a stop at %s, now %i: %s", (stop, now, announce) => {
    expect(shouldAnnounceBurn(stop, now)).toBe(announce);
  });

  it.each([
    ["offline", "online", true],
    ["offline", "vibing", true],
    ["offline", "idle", false],
    ["offline", "burning", false],
    ["idle", "online", false],
  ] as const)("%s to %s comes online: %s", (from, to, back) => {
    expect(cameOnline(from, to)).toBe(back);
  });

  it.each([
    [undefined, undefined, 100_000, false],
    [undefined, 0, 59_999, false],
    [undefined, 0, 60_000, true],
    [0, 0, BURN_30 - 1, false],
    [0, 0, BURN_30, true],
  ])("online: last %s, hello %s, now %i: %s", (last, hello, now, announce) => {
    expect(shouldAnnounceOnline(last, hello, now)).toBe(announce);
  });
});

describe("a friend starting to burn", () => {
  it("is announced with their verb, and again only 30 minutes after they stopped", async () => {
    const h = await signedIn({ desktopPointer: false, friends: [friendLive("ann", { buckets: [[bucketOf(Date.now()), 5]] })] });
    st(h, "ann", "burning", 800);
    const verb = verbFor("ann", h.state.friends.ann.buckets, Date.now()).toLowerCase();
    expect(h.sounds.played).toEqual(["burn"]);
    expect(h.state.liveMoment).toMatchObject({ who: "Ann", what: "is " + verb, accent: "hot", icon: "flame", friendId: "ann" });
    rest();
    st(h, "ann", "online");
    vi.advanceTimersByTime(10 * MIN);
    st(h, "ann", "burning", 800);
    expect(h.sounds.played).toEqual(["burn"]);
    st(h, "ann", "online");
    vi.advanceTimersByTime(30 * MIN);
    st(h, "ann", "burning", 800);
    expect(h.sounds.played).toEqual(["burn", "burn"]);
  });

  it("is not announced for a Quiet friend, whose status still changes", async () => {
    const h = await signedIn({ desktopPointer: false, friends: [friendLive("ann", { quiet: true, state: "offline" })] });
    vi.advanceTimersByTime(2 * MIN);
    st(h, "ann", "online");
    st(h, "ann", "burning", 900);
    expect(h.state.friends.ann.status.state).toBe("burning");
    expect(h.sounds.played).toEqual([]);
    expect(h.state.liveMoment).toBeNull();
  });
});

describe("a friend coming online", () => {
  it("stays quiet within a minute of the hello, then is announced once per 30 minutes", async () => {
    const h = await signedIn({ desktopPointer: false, friends: [friendLive("ann", { state: "offline" })] });
    vi.advanceTimersByTime(30_000);
    st(h, "ann", "online");
    expect(h.sounds.played).toEqual([]);
    st(h, "ann", "offline");
    vi.advanceTimersByTime(60_000);
    st(h, "ann", "vibing");
    expect(h.sounds.played).toEqual(["arrive"]);
    expect(h.state.liveMoment).toMatchObject({ who: "Ann", what: "is online", accent: "green", icon: "online", friendId: "ann" });
    rest();
    st(h, "ann", "offline");
    vi.advanceTimersByTime(10 * MIN);
    st(h, "ann", "online");
    expect(h.sounds.played).toEqual(["arrive"]);
  });

  it("never counts offline to idle, and offline to burning only as burning", async () => {
    const h = await signedIn({ desktopPointer: false, friends: [friendLive("ann", { state: "offline" })] });
    vi.advanceTimersByTime(2 * MIN);
    st(h, "ann", "idle");
    st(h, "ann", "offline");
    st(h, "ann", "burning", 500);
    expect(h.sounds.played).toEqual(["burn"]);
  });
});

describe("you starting to burn", () => {
  it("in a tab: the server's status about you, with your rank", async () => {
    const h = await signedIn({ desktopPointer: false, friends: [friendLive("ann", { buckets: [[bucketOf(Date.now()), 50]] })] });
    h.live.receive({ t: "sc", id: "me-id", b: [[bucket(), 10]] });
    h.live.receive({ t: "st", id: "me-id", state: "burning", outPerMin: 900 });
    const verb = verbFor("me-id", h.state.self!.buckets, Date.now()).toLowerCase();
    expect(h.sounds.played).toEqual(["burn"]);
    expect(h.state.liveMoment).toMatchObject({ who: "You're", what: verb + " · #2", accent: "hot", icon: "flame" });
  });

  it("in the messenger: the sound, but no moment (your own row turns hot)", async () => {
    const h = await signedIn({ layout: "messenger" });
    h.live.receive({ t: "st", id: "me-id", state: "burning", outPerMin: 900 });
    expect(h.sounds.played).toEqual(["burn"]);
    expect(h.state.toast).toBeNull();
  });

  it("in the shell: a snapshot that turns you burning, again only 30 minutes after you stopped", async () => {
    const desktop = new FakeBridge();
    const h = await signedIn({ desktop, desktopPointer: false });
    const snapshot = (state: "burning" | "idle") =>
      desktop.snapshots.emit({ state, outPerMin: state === "burning" ? 2_000 : 0, buckets: [[bucket(), 30]] });
    snapshot("burning");
    expect(h.state.self?.status).toEqual({ state: "burning", outPerMin: 2_000 });
    expect(h.state.liveMoment).toMatchObject({ who: "You're", accent: "hot", icon: "flame" });
    expect(h.state.liveMoment?.what).toMatch(/ · #1$/);
    rest();
    snapshot("idle");
    vi.advanceTimersByTime(5 * MIN);
    snapshot("burning");
    expect(h.sounds.played).toEqual(["burn"]);
  });

  it("records a stop even before the hello", async () => {
    const desktop = new FakeBridge();
    desktop.snapshots.emit({ state: "burning", outPerMin: 2_000, buckets: [] });
    const h = await signedIn({ desktop, desktopPointer: false });
    // The snapshot at subscription came before the hello: no announcement then.
    expect(h.sounds.played).toEqual([]);
    desktop.snapshots.emit({ state: "idle", outPerMin: 0, buckets: [] });
    desktop.snapshots.emit({ state: "burning", outPerMin: 2_000, buckets: [] });
    expect(h.sounds.played).toEqual([]);
  });
});

describe("the standings check", () => {
  /** Friends with these scores in the current bucket, and your own score, after a hello in a tab. */
  async function board(scores: Record<string, number>, mine: number, quiet: string[] = []) {
    const friends = Object.entries(scores).map(([id, tokens]) =>
      friendLive(id, { quiet: quiet.includes(id), buckets: [[bucketOf(Date.now()), tokens]] }),
    );
    const me = { state: "online", outPerMin: 0, buckets: [[bucket(), mine]] } as const;
    return signedIn({ desktopPointer: false, friends, hello: { me: me as never } });
  }

  const score = (h: Harness, id: string, tokens: number) => h.live.receive({ t: "sc", id, b: [[bucket(), tokens]] });

  it("compares against the board right after the hello, so the hello itself is no overtake", async () => {
    const h = await board({ ann: 100 }, 50);
    expect(h.state.flare.n).toBe(0);
    expect(h.sounds.played).toEqual([]);
  });

  it("flares gold when you become first", async () => {
    const h = await board({ ann: 100 }, 50);
    score(h, "me-id", 150);
    expect(h.sounds.played).toEqual([]);
    vi.advanceTimersByTime(600);
    expect(h.state.flare).toEqual({ n: 1, accent: "gold" });
    expect(h.sounds.played).toEqual(["firstPlace"]);
    expect(h.state.liveMoment).toMatchObject({ who: "You", what: "now #1", accent: "gold", icon: "crown" });
  });

  it("names whom you passed, with their chat on the right wing", async () => {
    const h = await board({ ann: 200, bob: 100 }, 50);
    score(h, "me-id", 150);
    vi.advanceTimersByTime(600);
    expect(h.state.flare).toEqual({ n: 1, accent: "hot" });
    expect(h.sounds.played).toEqual(["passed"]);
    expect(h.state.liveMoment).toMatchObject({ who: "You", what: "passed Bob", friendId: "bob" });
  });

  it("says who passed you, unless they are Quiet", async () => {
    const h = await board({ ann: 40 }, 50);
    score(h, "ann", 60);
    vi.advanceTimersByTime(600);
    expect(h.sounds.played).toEqual(["passedBy"]);
    expect(h.state.liveMoment).toMatchObject({ who: "Ann", what: "passed you", friendId: "ann" });

    const q = await board({ ann: 40 }, 50, ["ann"]);
    score(q, "ann", 60);
    vi.advanceTimersByTime(600);
    expect(q.state.flare.n).toBe(0);
    expect(q.sounds.played).toEqual([]);
    expect(q.state.liveMoment).toBeNull();
  });

  it("makes one check of a burst of changes", async () => {
    const h = await board({ ann: 100, bob: 120 }, 50);
    score(h, "me-id", 110);
    vi.advanceTimersByTime(400);
    score(h, "me-id", 130);
    vi.advanceTimersByTime(400);
    expect(h.state.flare.n).toBe(0);
    vi.advanceTimersByTime(200);
    expect(h.state.flare.n).toBe(1);
    expect(h.sounds.played).toEqual(["firstPlace"]);
  });

  it("makes no check for rate-only frames", async () => {
    const h = await board({ ann: 40 }, 50);
    const timers = vi.getTimerCount();
    h.live.receive({ t: "rt", id: "ann", outPerMin: 50 });
    expect(vi.getTimerCount()).toBe(timers);
  });
});

describe("the tick", () => {
  it("moves now every 30 s, so a bucket leaves the 24-hour window", async () => {
    vi.setSystemTime(Math.ceil(Date.now() / 600_000) * 600_000 - 10_000);
    const h = await signedIn({ desktopPointer: false });
    h.live.receive({ t: "sc", id: "me-id", b: [[bucketOf(Date.now()) - 143, 70]] });
    vi.advanceTimersByTime(600);
    expect(h.derived.myScore).toBe(70);
    vi.advanceTimersByTime(30_000);
    expect(h.state.now).toBe(Date.now());
    expect(h.derived.myScore).toBe(0);
  });

  it("sends the buckets that waited through the reporter", async () => {
    const desktop = new FakeBridge();
    const h = await signedIn({ desktop, desktopPointer: false });
    const b = bucket();
    desktop.snapshots.emit({ state: "burning", outPerMin: 2_000, buckets: [[b, 10]] });
    desktop.snapshots.emit({ state: "burning", outPerMin: 2_000, buckets: [[b, 20]] });
    const scores = () => h.live.reports.filter((r) => r.t === "sc");
    expect(scores()).toHaveLength(1);
    vi.advanceTimersByTime(30_000);
    expect(scores().at(-1)).toEqual({ t: "sc", b: [[b, 20]] });
  });
});

describe("a browser tab's presence", () => {
  it("says Online after the hello, Idle after ten quiet minutes, and Online at the first input", async () => {
    const h = await signedIn({ desktopPointer: false });
    expect(h.live.presences).toEqual(["online"]);
    vi.advanceTimersByTime(10 * MIN);
    expect(h.live.presences).toEqual(["online", "idle"]);
    h.store.userActive();
    expect(h.live.presences).toEqual(["online", "idle", "online"]);
  });

  it("writes the shared last input at most every 15 s while input goes on", async () => {
    const h = await signedIn({ desktopPointer: false });
    const writes: string[] = [];
    const setItem = h.kv.setItem.bind(h.kv);
    h.kv.setItem = (key, value) => {
      if (key === prefKey("activeAt")) writes.push(value);
      setItem(key, value);
    };
    const start = Date.now();
    for (let i = 0; i < 40; i++) {
      h.store.userActive();
      vi.advanceTimersByTime(1_000);
    }
    // The session began with an input time of its own.
    expect(writes).toEqual([String(start + 15_000), String(start + 30_000)]);
  });

  it("counts input in another tab of the browser", async () => {
    const h = await signedIn({ desktopPointer: false });
    vi.advanceTimersByTime(9 * MIN);
    h.kv.setItem(prefKey("activeAt"), String(Date.now()));
    vi.advanceTimersByTime(2 * MIN);
    expect(h.live.presences).toEqual(["online"]);
  });

  it("goes through the reporter in a tab fed by the extension, and nothing is sent in the shell", async () => {
    const tracker = new FakeFeed();
    const h = await signedIn({ tracker, desktopPointer: false });
    vi.advanceTimersByTime(10 * MIN);
    expect(h.live.reports.filter((r) => r.t === "st").map((r) => (r.t === "st" ? r.state : null))).toEqual(["online", "idle"]);
    const shell = await signedIn({ desktop: new FakeBridge(), desktopPointer: false });
    vi.advanceTimersByTime(10 * MIN);
    shell.store.userActive();
    expect(shell.live.presences).toEqual([]);
  });

  it("marks the tab connected to the extension from its snapshots", async () => {
    const tracker = new FakeFeed();
    const h = await signedIn({ tracker, desktopPointer: false });
    expect(h.state.extensionConnected).toBe(false);
    tracker.snapshots.emit({ state: "vibing", outPerMin: 0, buckets: [], app: true, own: "yes" as never });
    expect([h.state.extensionConnected, h.state.extensionViaApp, h.state.extensionOwn]).toEqual([true, true, false]);
    const before = h.state;
    tracker.snapshots.emit({ state: "idle", outPerMin: 0, buckets: [], app: true });
    expect(h.state).toBe(before);
  });
});
