import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { bucketOf } from "@ambrel/protocol";
import type { TrackerSnapshot } from "../desktop";
import { FakeBridge } from "../test/fakeBridge";
import { ok } from "../test/fakeServer";
import { friendLive, harness, saved, settle, signedIn, useClock } from "../test/storeHarness";

const NOW_BUCKET = () => bucketOf(Date.now());

beforeEach(() => useClock());
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("frames of the wrong shape", () => {
  it.each([
    ["a hello whose friend is only an id", { t: "hello", you: "me-id", serverTime: 0, friends: [{ id: "bob" }] }],
    ["a hello without its friend list", { t: "hello", you: "me-id", serverTime: 0 }],
    ["a friend+ whose friend has no name", { t: "friend+", friend: { ...friendLive("bob"), displayName: 7 } }],
  ])("%s changes nothing and says why on the console", async (_what, frame) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const h = await signedIn({ friends: [friendLive("ann")] });
    const before = h.state;
    h.live.receive(frame as never);
    expect(h.state).toBe(before);
    expect(warn).toHaveBeenCalledWith(expect.stringContaining("not of the expected shape"));
  });
});

describe("hello", () => {
  it("rebuilds the friends from its list, keeping the further delivery point", async () => {
    const h = await signedIn({ friends: [friendLive("ann", { dl: 50 }), friendLive("bob")] });
    h.live.receive({ t: "dl", id: "ann", ts: 80 });
    h.live.hello({ friends: [friendLive("ann", { dl: 60, state: "burning" })] });
    expect(Object.keys(h.state.friends)).toEqual(["ann"]);
    expect(h.state.friends.ann).toMatchObject({ delivered: 80, status: { state: "burning" } });
    h.live.hello({ friends: [friendLive("ann", { dl: 90 })] });
    expect(h.state.friends.ann.delivered).toBe(90);
  });

  it("sets friends, now and your own row in one change and watches every friend's room", async () => {
    const h = harness({ signedIn: saved() });
    h.store.launch();
    await settle();
    vi.advanceTimersByTime(5_000);
    const seen: Array<typeof h.state> = [];
    h.store.subscribe(() => seen.push(h.state));
    h.live.hello({
      friends: [friendLive("ann")],
      me: { state: "burning", outPerMin: 900, buckets: [[NOW_BUCKET(), 40]], tool: "codex" } as never,
    });
    const first = seen.find((s) => s.friends.ann !== undefined);
    expect(first?.self).not.toBeNull();
    expect(first?.now).toBe(Date.now());
    expect(h.state.self).toEqual({
      status: { state: "burning", outPerMin: 900, tool: "codex" },
      buckets: new Map([[NOW_BUCKET(), 40]]),
    });
    expect(h.chat.watched).toEqual(["!room-ann"]);
  });

  it("takes the invisible flag from another device and defaults a bare status to offline", async () => {
    const h = await signedIn();
    h.live.hello({ me: { buckets: [], invisible: true } as never });
    expect(h.state.me?.invisible).toBe(true);
    expect(h.state.self?.status).toEqual({ state: "offline", outPerMin: 0 });
  });

  it("replaces the friend requests with the server's list, and a failure changes nothing", async () => {
    const h = harness({ signedIn: saved() });
    h.server.on("GET /v1/friends/requests", ok({ requests: [{ id: "r1", displayName: "Rae" }] }));
    h.store.launch();
    await settle();
    h.live.hello();
    await settle();
    expect(h.state.requests).toEqual([{ id: "r1", displayName: "Rae" }]);
    h.server.on("GET /v1/friends/requests", { status: 500, body: {} });
    h.live.hello();
    await settle();
    expect(h.state.requests).toEqual([{ id: "r1", displayName: "Rae" }]);
  });

  it("drops a request list that arrives after the session ended", async () => {
    const h = harness({ signedIn: saved() });
    let answer: (v: { status: number; body: unknown }) => void = () => {};
    h.server.on("GET /v1/friends/requests", () => new Promise((resolve) => (answer = resolve)));
    h.store.launch();
    await settle();
    h.live.hello();
    await settle();
    h.store.signOut();
    answer(ok({ requests: [{ id: "r1", displayName: "Rae" }] }));
    await settle();
    expect(h.state.requests).toEqual([]);
  });

  it("in the shell replays your status and whole score window after every hello", async () => {
    const desktop = new FakeBridge();
    const b = NOW_BUCKET();
    desktop.snapshots.emit({ state: "burning", outPerMin: 1_500, buckets: [[b, 30]] });
    const h = await signedIn({ desktop });
    const replay = [
      { t: "st", state: "burning", outPerMin: 1_500 },
      { t: "sc", b: [[b, 30]], full: true },
    ];
    expect(h.live.reports).toEqual(replay);
    h.live.drop();
    h.live.hello();
    expect(h.live.reports).toEqual([...replay, ...replay]);
  });

  it("in the shell takes your status from this device, not from the hello the server wrote before it counted", async () => {
    const cases: [string, TrackerSnapshot | null, string][] = [
      ["a quiet tracker reads online", { state: "offline", outPerMin: 0, buckets: [] }, "online"],
      ["away from the keys reads idle", { state: "offline", outPerMin: 0, buckets: [], away: true }, "idle"],
      ["a burning tracker", { state: "burning", outPerMin: 900, buckets: [] }, "burning"],
      ["no snapshot yet: what the replay sends", null, "idle"],
    ];
    for (const [name, snapshot, state] of cases) {
      const desktop = new FakeBridge();
      if (snapshot) desktop.snapshots.emit(snapshot);
      const h = await signedIn({ desktop, hello: { me: { state: "offline", outPerMin: 0, buckets: [] } as never } });
      expect(h.state.self?.status.state, name).toBe(state);
      expect(h.live.reports[0], name).toMatchObject({ t: "st", state });
    }
  });

  it("in a tab takes your status from the hello", async () => {
    const h = await signedIn({ hello: { me: { state: "burning", outPerMin: 700, buckets: [] } as never } });
    expect(h.state.self?.status).toEqual({ state: "burning", outPerMin: 700 });
  });

  it("in the shell keeps your other devices' buckets but not this device's", async () => {
    const desktop = new FakeBridge();
    const h = await signedIn({ desktop });
    const b = NOW_BUCKET();
    h.live.hello({
      dev: "D1",
      me: {
        state: "online",
        outPerMin: 0,
        buckets: [[b, 10]],
        devices: [
          { dev: "D1", b: [[b, 4]] },
          { dev: "D2", b: [[b, 6]] },
        ],
      } as never,
    });
    desktop.snapshots.emit({ state: "idle", outPerMin: 0, buckets: [[b, 4]] });
    expect(h.state.self?.buckets.get(b)).toBe(10);
  });
});

describe("friend frames", () => {
  it("lists a friend request once but announces it every time", async () => {
    const h = await signedIn();
    h.live.receive({ t: "req+", from: { id: "r1", displayName: "Rae Doe" } });
    h.live.receive({ t: "req+", from: { id: "r1", displayName: "Rae Doe" } });
    expect(h.state.requests).toEqual([{ id: "r1", displayName: "Rae Doe" }]);
    expect(h.sounds.played).toEqual(["arrive", "arrive"]);
    expect(h.state.liveMoment).toMatchObject({ who: "Rae", what: "wants to be friends", accent: "blue", icon: "zap" });
  });

  it("takes a friend's status fields and keeps their other fields", async () => {
    const h = await signedIn({ friends: [friendLive("ann", { statusMessage: "deep work", buckets: [[NOW_BUCKET(), 3]] })] });
    h.live.receive({ t: "st", id: "ann", state: "burning", outPerMin: 700, tool: "codex", extra: 1 } as never);
    expect(h.state.friends.ann.status).toEqual({ state: "burning", outPerMin: 700, tool: "codex" });
    expect(h.state.friends.ann.statusMessage).toBe("deep work");
    h.live.receive({ t: "rt", id: "ann", outPerMin: 900 });
    expect(h.state.friends.ann.status).toEqual({ state: "burning", outPerMin: 900, tool: "codex" });
  });

  it("ignores frames about people who are not friends", async () => {
    const h = await signedIn({ friends: [friendLive("ann")] });
    const before = h.state;
    h.live.receive({ t: "st", id: "zed", state: "burning", outPerMin: 1 });
    h.live.receive({ t: "rt", id: "zed", outPerMin: 1 });
    h.live.receive({ t: "sc", id: "zed", b: [[1, 1]] });
    h.live.receive({ t: "dl", id: "zed", ts: 5 });
    h.live.receive({ t: "sm", id: "zed", displayName: "Z", statusMessage: "" });
    h.live.receive({ t: "friend-", id: "zed" });
    h.live.receive({ t: "nonsense" } as never);
    expect(h.state).toBe(before);
  });

  it("applies score buckets to a friend, full or not", async () => {
    const b = NOW_BUCKET();
    const h = await signedIn({
      friends: [
        friendLive("ann", {
          buckets: [
            [b, 5],
            [b - 1, 5],
          ],
        }),
      ],
    });
    h.live.receive({
      t: "sc",
      id: "ann",
      b: [
        [b, 0],
        [b - 2, 7],
      ],
    });
    expect([...h.state.friends.ann.buckets]).toEqual([
      [b - 1, 5],
      [b - 2, 7],
    ]);
    h.live.receive({ t: "sc", id: "ann", b: [], full: true });
    expect(h.state.friends.ann.buckets.size).toBe(0);
  });

  it("takes a profile change, its flags true only when exactly true", async () => {
    const h = await signedIn({ friends: [friendLive("ann", { away: true })] });
    h.live.receive({ t: "sm", id: "ann", displayName: "Ann New", statusMessage: "hi", quiet: true });
    expect(h.state.friends.ann).toMatchObject({
      displayName: "Ann New",
      statusMessage: "hi",
      statusEmoji: "",
      away: false,
      quiet: true,
    });
    h.live.receive({ t: "sm", id: "me-id", displayName: "Mia Two", statusMessage: "busy", statusEmoji: "🔥", away: true });
    expect(h.state.me).toMatchObject({
      displayName: "Mia Two",
      statusMessage: "busy",
      statusEmoji: "🔥",
      away: true,
      quiet: false,
    });
  });

  it.each([
    [undefined, "is now a friend"],
    [true, "joined"],
  ] as const)("announces a new friend (joined %s) and watches their room", async (joined, what) => {
    const h = await signedIn();
    h.live.receive({ t: "friend+", friend: friendLive("ann"), ...(joined ? { joined } : {}) });
    expect(h.state.friends.ann.displayName).toBe("Ann Friend");
    expect(h.chat.watched).toContain("!room-ann");
    expect(h.state.liveMoment).toMatchObject({ who: "Ann", what, friendId: "ann" });
    expect(h.sounds.played).toEqual(["arrive"]);
  });

  it("removes a friend, closing their chat back to the list", async () => {
    const h = await signedIn({ friends: [friendLive("ann"), friendLive("bob")] });
    h.store.openChat("ann");
    h.live.receive({ t: "friend-", id: "ann" });
    expect(Object.keys(h.state.friends)).toEqual(["bob"]);
    expect(h.state.chatFriendId).toBeNull();
    expect(h.state.mode).toBe("list");
  });

  it("moves a delivery point only forward", async () => {
    const h = await signedIn({ friends: [friendLive("ann")] });
    h.live.receive({ t: "dl", id: "ann", ts: 100 });
    h.live.receive({ t: "dl", id: "ann", ts: 40 });
    expect(h.state.friends.ann.delivered).toBe(100);
  });

  it("passes pokes to the chat service and takes the invisible flag", async () => {
    const h = await signedIn();
    h.live.receive({ t: "poke", roomIds: ["!a", "!b"] });
    expect(h.chat.pokes).toEqual([["!a", "!b"]]);
    h.live.receive({ t: "inv", invisible: true });
    expect(h.state.me?.invisible).toBe(true);
  });
});

describe("frames about you", () => {
  it("in a tab: a score frame while your row is unknown creates it as offline", async () => {
    const h = harness({ signedIn: saved() });
    h.store.launch();
    await settle();
    h.live.hello();
    h.live.receive({ t: "sc", id: "me-id", b: [[NOW_BUCKET(), 12]] });
    expect(h.state.self).toEqual({ status: { state: "offline", outPerMin: 0 }, buckets: new Map([[NOW_BUCKET(), 12]]) });
  });

  it("in a tab: your own status, rate and score follow the server", async () => {
    const h = await signedIn();
    h.live.receive({ t: "st", id: "me-id", state: "vibing", outPerMin: 0, tool: "claude" });
    h.live.receive({ t: "rt", id: "me-id", outPerMin: 42 });
    h.live.receive({ t: "sc", id: "me-id", b: [[NOW_BUCKET(), 9]] });
    expect(h.state.self).toEqual({
      status: { state: "vibing", outPerMin: 42, tool: "claude" },
      buckets: new Map([[NOW_BUCKET(), 9]]),
    });
  });

  it("in the shell: the server's st, rt and sc about you change nothing", async () => {
    const h = await signedIn({ desktop: new FakeBridge() });
    const before = h.state;
    h.live.receive({ t: "st", id: "me-id", state: "burning", outPerMin: 5 });
    h.live.receive({ t: "rt", id: "me-id", outPerMin: 6 });
    h.live.receive({ t: "sc", id: "me-id", b: [[NOW_BUCKET(), 9]] });
    expect(h.state).toBe(before);
  });

  it("in the shell: another device's buckets add to this machine's, old ones drop, empty ones go", async () => {
    const desktop = new FakeBridge();
    const h = await signedIn({ desktop });
    const b = NOW_BUCKET();
    h.live.hello({ dev: "D1" });
    desktop.snapshots.emit({ state: "idle", outPerMin: 0, buckets: [[b, 4]] });
    h.live.receive({
      t: "dv",
      dev: "D2",
      b: [
        [b, 6],
        [b - 144, 99],
      ],
    });
    expect([...h.state.self!.buckets]).toEqual([[b, 10]]);
    h.live.receive({ t: "dv", dev: "D1", b: [[b, 100]] });
    expect(h.state.self!.buckets.get(b)).toBe(10);
    h.live.receive({ t: "dv", dev: "D2", b: [[b, 0]] });
    expect(h.state.self!.buckets.get(b)).toBe(4);
  });

  it("in a tab: a device frame changes nothing", async () => {
    const h = await signedIn();
    const before = h.state;
    h.live.receive({ t: "dv", dev: "D2", b: [[NOW_BUCKET(), 6]] });
    expect(h.state).toBe(before);
  });
});

describe("error frames", () => {
  it("signs out without a server logout when the account was deleted elsewhere", async () => {
    const h = await signedIn();
    h.live.receive({ t: "error", error: "account_deleted" });
    expect(h.state.phase).toBe("signIn");
    expect(h.state.signInError).toBe("Your account was deleted.");
    expect(h.server.calls("POST /v1/auth/logout")).toHaveLength(0);
  });

  it("writes any other code to the console and goes on", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const h = await signedIn();
    h.live.receive({ t: "error", error: "slow_down" });
    expect(warn).toHaveBeenCalledWith("Ambrel live:", "slow_down");
    expect(h.state.phase).toBe("ready");
    warn.mockRestore();
  });
});

describe("upsert", () => {
  it("keeps a live status newer than the record, and the buckets when the record brings none", async () => {
    const b = NOW_BUCKET();
    const h = await signedIn({ friends: [friendLive("ann", { state: "burning", outPerMin: 500, buckets: [[b, 8]] })] });
    h.live.receive({ t: "friend+", friend: friendLive("ann", { state: "offline", buckets: [] }) });
    expect(h.state.friends.ann.status.state).toBe("burning");
    expect([...h.state.friends.ann.buckets]).toEqual([[b, 8]]);
    h.live.receive({ t: "friend+", friend: friendLive("ann", { state: "offline", buckets: [[b, 20]] }) });
    expect([...h.state.friends.ann.buckets]).toEqual([[b, 20]]);
  });

  it("takes the record's status over an offline one", async () => {
    const h = await signedIn({ friends: [friendLive("ann", { state: "offline" })] });
    h.live.receive({ t: "friend+", friend: friendLive("ann", { state: "online" }) });
    expect(h.state.friends.ann.status.state).toBe("online");
  });
});
