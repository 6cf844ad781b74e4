import { MAX_BUCKET_TOKENS, MAX_OUT_PER_MIN } from "@ambrel/protocol";
import type { Activity, Status } from "@ambrel/protocol";
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  desktopBridge,
  StatusReporter,
  statusFromSnapshot,
  trayState,
  type FriendForTray,
  type TrackerSnapshot,
} from "./desktop";
import type { Glow } from "./game";
import type { ReportMsg } from "./live";
import type { TabPresence } from "./presence";

/** The shell's global, with a way to deliver what the shell would send. */
function shellGlobal() {
  const subscribers = new Set<(raw: unknown) => void>();
  const shell = {
    style: "notch",
    openWindow: vi.fn(),
    onSnapshot: (cb: (raw: unknown) => void) => {
      subscribers.add(cb);
      return () => void subscribers.delete(cb);
    },
  };
  vi.stubGlobal("window", { ambrelDesktop: shell });
  const send = (raw: unknown) => {
    for (const cb of subscribers) cb(raw);
  };
  return { shell, send, subscribers };
}

/** What the page's bridge hands on of one snapshot the shell sends. */
function bridged(raw: unknown): TrackerSnapshot {
  const { send } = shellGlobal();
  const got: TrackerSnapshot[] = [];
  desktopBridge()!.onSnapshot((s) => got.push(s));
  send(raw);
  vi.unstubAllGlobals();
  expect(got).toHaveLength(1);
  return got[0];
}

describe("desktopBridge", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it("is null without a window", () => {
    expect(desktopBridge()).toBeNull();
  });

  it.each([
    ["no global", {}],
    ["a global that is null", { ambrelDesktop: null }],
    ["a global without onSnapshot", { ambrelDesktop: { style: "tray" } }],
    ["a global whose onSnapshot is not a function", { ambrelDesktop: { onSnapshot: true } }],
  ])("is null with %s", (_, page) => {
    vi.stubGlobal("window", page);
    expect(desktopBridge()).toBeNull();
  });

  it("is the shell's global when it can deliver snapshots, its style read as the shell updates it", () => {
    const { shell, subscribers } = shellGlobal();
    const bridge = desktopBridge()!;
    expect(bridge.style).toBe("notch");
    shell.style = "tray";
    expect(bridge.style).toBe("tray");
    bridge.openWindow?.();
    expect(shell.openWindow).toHaveBeenCalledOnce();
    const stop = bridge.onSnapshot(() => {});
    expect(subscribers.size).toBe(1);
    stop();
    expect(subscribers.size).toBe(0);
  });

  it("hands on the shell's snapshot with null details absent and unknown fields left out", () => {
    const { send } = shellGlobal();
    const got: TrackerSnapshot[] = [];
    desktopBridge()!.onSnapshot((s) => got.push(s));
    send({
      state: "burning",
      outPerMin: 640,
      tool: "claude-code",
      model: null,
      surface: null,
      buckets: [[100, 5]],
      away: false,
      own: true,
    });
    send({ state: "offline", outPerMin: 0 });
    expect(got).toEqual([
      { state: "burning", outPerMin: 640, tool: "claude-code", buckets: [[100, 5]], away: false },
      { state: "offline", outPerMin: 0, buckets: [] },
    ]);
  });

  const good = { state: "burning", outPerMin: 640, tool: "claude-code", buckets: [[100, 5]], away: false };
  /** The good snapshot with a malformed pair before its one bucket. */
  const withPair = (bad: unknown) => ({ ...good, buckets: [bad, [100, 5]] });

  it.each<[string, unknown, Partial<TrackerSnapshot>]>([
    ["an unknown state reads as offline", { ...good, state: "asleep" }, { state: "offline" }],
    ["no rate is 0", { ...good, outPerMin: undefined }, { outPerMin: 0 }],
    ["NaN as a rate is 0", { ...good, outPerMin: Number.NaN }, { outPerMin: 0 }],
    ["text as a rate is 0", { ...good, outPerMin: "900" }, { outPerMin: 0 }],
    ["an infinite rate is 0", { ...good, outPerMin: Number.POSITIVE_INFINITY }, { outPerMin: 0 }],
    ["a negative rate stays for the reporter to floor", { ...good, outPerMin: -3 }, { outPerMin: -3 }],
    ["a number as a tool is no tool", { ...good, tool: 7 }, { tool: undefined }],
    ["an empty tool is no tool", { ...good, tool: "" }, { tool: undefined }],
    ["a number as a model is no model", { ...good, model: 7 }, {}],
    ["a list as a surface is no surface", { ...good, surface: ["cli"] }, {}],
    ["buckets that are not a list are none", { ...good, buckets: { 100: 5 } }, { buckets: [] }],
    ["a bucket number as text is skipped", withPair(["103", 1]), {}],
    ["infinite tokens are skipped", withPair([104, Number.POSITIVE_INFINITY]), {}],
    ["a triple for a pair is skipped", withPair([105, 1, 2]), {}],
    ["null for a pair is skipped", withPair(null), {}],
    ["away as text is no away", { ...good, away: "true" }, { away: undefined }],
  ])("hands on a snapshot where %s", (_, raw, change) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    // A field the change sets to undefined must be absent.
    expect(bridged(raw)).toStrictEqual(JSON.parse(JSON.stringify({ ...good, ...change })));
    expect(warn).not.toHaveBeenCalled();
    warn.mockRestore();
  });

  it.each<[string, unknown]>([
    ["null", null],
    ["text", "burning"],
    ["a number", 7],
    ["a list", [good]],
  ])("refuses %s for a snapshot: logged, and the next good one still comes", (_, raw) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { send } = shellGlobal();
    const got: TrackerSnapshot[] = [];
    desktopBridge()!.onSnapshot((s) => got.push(s));
    send(raw);
    expect(got).toEqual([]);
    expect(warn).toHaveBeenCalledOnce();
    send(good);
    expect(got).toEqual([good]);
    warn.mockRestore();
  });
});

describe("trayState", () => {
  interface TestFriend extends FriendForTray {
    score: number;
  }

  const friend = (displayName: string, state: Activity, score = 0): TestFriend => ({
    displayName,
    status: { state },
    score,
  });

  function tray(
    glow: Glow["kind"] | null,
    options: { phase?: string; friends?: readonly TestFriend[]; unread?: string | null; myRate?: number } = {},
  ) {
    const friends = Object.fromEntries((options.friends ?? []).map((f, i) => [`f${i}`, f]));
    return trayState(
      { phase: options.phase ?? "ready", friends },
      {
        glow: glow === null ? null : { kind: glow },
        unreadFriend: options.unread ? { displayName: options.unread } : null,
        myRate: options.myRate ?? 0,
        scoreOf: (f) => f.score,
      },
    );
  }

  it.each(["launching", "signIn"])("asks to sign in while the phase is %s, whatever friends do", (phase) => {
    expect(tray("ember", { phase, friends: [friend("Ada", "burning", 5)] })).toEqual({
      glow: null,
      tooltip: "Ambrel · Sign in",
    });
  });

  it.each([
    ["waiting", { unread: "Ada Lovelace" }, "Ambrel · Ada messaged you"],
    ["waiting", { unread: "  Grace  Hopper" }, "Ambrel · Grace messaged you"],
    ["waiting", {}, "Ambrel · New messages"],
    ["first", {}, "Ambrel · You're #1 today"],
    ["burning", { myRate: 4200 }, "Ambrel · You're burning · 4.2k/min"],
    ["burning", { myRate: 640 }, "Ambrel · You're burning · 640/min"],
    ["ember", { friends: [] }, "Ambrel"],
    [null, { friends: [friend("Ada", "burning", 5)] }, "Ambrel"],
  ] as const)("glow %s with %j reads %j", (glow, options, tooltip) => {
    expect(tray(glow, options)).toEqual({ glow, tooltip });
  });

  it('ember names one burning friend with "is"', () => {
    const friends = [friend("Ada Lovelace", "burning", 10), friend("Bo", "vibing", 99), friend("Cy", "online", 50)];
    expect(tray("ember", { friends }).tooltip).toBe("Ambrel · Ada is burning");
  });

  it('ember names the three highest scorers of four and says "are"', () => {
    const friends = [
      friend("Dee Low", "burning", 1),
      friend("Ann Top", "burning", 300),
      friend("Cat Mid", "burning", 20),
      friend("Ben High", "burning", 200),
    ];
    expect(tray("ember", { friends }).tooltip).toBe("Ambrel · Ann, Ben and Cat are burning");
  });

  it("ember orders equal scores by display name", () => {
    const friends = [friend("Zed", "burning", 7), friend("Amy", "burning", 7)];
    expect(tray("ember", { friends }).tooltip).toBe("Ambrel · Amy and Zed are burning");
  });
});

describe("statusFromSnapshot", () => {
  const snap = (fields: Partial<TrackerSnapshot>): TrackerSnapshot => ({
    state: "offline",
    outPerMin: 0,
    buckets: [],
    ...fields,
  });

  it.each<[string, TrackerSnapshot, TabPresence | undefined, Status]>([
    [
      "burning keeps its rounded rate and details",
      snap({ state: "burning", outPerMin: 1234.5, tool: "claude-code", model: "claude-opus-4", surface: "cli" }),
      undefined,
      { state: "burning", outPerMin: 1235, tool: "claude-code", model: "claude-opus-4", surface: "cli" },
    ],
    [
      "burning drops empty details",
      snap({ state: "burning", outPerMin: 80, tool: "", model: "", surface: "" }),
      undefined,
      { state: "burning", outPerMin: 80 },
    ],
    ["a negative rate is 0", snap({ state: "burning", outPerMin: -3 }), undefined, { state: "burning", outPerMin: 0 }],
    [
      "a rate beyond what the server takes is the largest it takes",
      snap({ state: "burning", outPerMin: 4_294_967_295 }),
      undefined,
      { state: "burning", outPerMin: MAX_OUT_PER_MIN },
    ],
    [
      "vibing keeps only the tool",
      snap({ state: "vibing", outPerMin: 500, tool: "claude", model: "m", surface: "web" }),
      undefined,
      { state: "vibing", outPerMin: 0, tool: "claude" },
    ],
    ["offline and away is idle", snap({ state: "offline", away: true }), undefined, { state: "idle", outPerMin: 0 }],
    ["not away is online", snap({ state: "offline", away: false }), undefined, { state: "online", outPerMin: 0 }],
    ["offline without away is online", snap({ state: "offline" }), undefined, { state: "online", outPerMin: 0 }],
    ["a tab's idle presence shows", snap({ state: "offline" }), "idle", { state: "idle", outPerMin: 0 }],
    [
      "an idle tracker is online with its details and no rate",
      snap({ state: "idle", outPerMin: 300, tool: "codex", model: "gpt-5", surface: "Codex Desktop" }),
      undefined,
      { state: "online", outPerMin: 0, tool: "codex", model: "gpt-5", surface: "Codex Desktop" },
    ],
    ["an online snapshot is the presence", snap({ state: "online" }), "idle", { state: "idle", outPerMin: 0 }],
  ])("%s", (_, snapshot, presence, status) => {
    expect(statusFromSnapshot(snapshot, presence)).toEqual(status);
  });

  it.each<[string, Record<string, unknown>, TabPresence | undefined, Status]>([
    [
      "burning drops empty, null and non-text details",
      { state: "burning", outPerMin: 80, tool: "", model: null, surface: 7 },
      undefined,
      { state: "burning", outPerMin: 80 },
    ],
    ["NaN is 0", { state: "burning", outPerMin: Number.NaN }, undefined, { state: "burning", outPerMin: 0 }],
    ["text as a rate is 0", { state: "burning", outPerMin: "900" }, undefined, { state: "burning", outPerMin: 0 }],
    ["away only when exactly true", { state: "idle", away: "true" }, "online", { state: "online", outPerMin: 0 }],
    [
      "an unknown state is the presence",
      { state: "asleep", tool: "codex" },
      "idle",
      { state: "idle", outPerMin: 0, tool: "codex" },
    ],
  ])("from the shell's bridge: %s", (_, raw, presence, status) => {
    expect(statusFromSnapshot(bridged({ buckets: [], ...raw }), presence)).toEqual(status);
  });
});

describe("StatusReporter", () => {
  function setup(presence: TabPresence | null = null) {
    const frames: ReportMsg[] = [];
    const clock = { now: 0, connected: true };
    const reporter = new StatusReporter(
      (msg) => frames.push(msg),
      () => clock.connected,
      () => clock.now,
      presence,
    );
    const take = () => frames.splice(0);
    return { reporter, clock, take };
  }

  const burning = (outPerMin: number, fields: Partial<TrackerSnapshot> = {}): TrackerSnapshot => ({
    state: "burning",
    outPerMin,
    tool: "claude-code",
    buckets: [],
    ...fields,
  });

  describe("status frames", () => {
    it("before any snapshot, replay sends idle in the shell and the presence in a tab, and no score", () => {
      const shell = setup();
      shell.reporter.replay();
      expect(shell.take()).toEqual([{ t: "st", state: "idle", outPerMin: 0 }]);

      const tab = setup("online");
      expect(tab.reporter.currentStatus).toEqual({ state: "online", outPerMin: 0 });
      tab.reporter.replay();
      expect(tab.take()).toEqual([{ t: "st", state: "online", outPerMin: 0 }]);
    });

    it("sends the first status at once, with the fields in order and absent texts left out", () => {
      const { reporter, take } = setup();
      reporter.update(burning(640, { model: "claude-opus-4", surface: "" }));
      const frames = take();
      expect(frames).toHaveLength(1);
      expect(JSON.stringify(frames[0])).toBe(
        '{"t":"st","state":"burning","outPerMin":640,"tool":"claude-code","model":"claude-opus-4"}',
      );
    });

    it.each([
      // [rate sent, next rate, ms later, sent?]
      [1000, 1150, 14_999, false],
      [1000, 1150, 15_000, true],
      [1000, 1100, 15_000, true],
      [1000, 1099, 60_000, false],
      [1000, 850, 15_000, true],
      [3000, 3150, 600_000, false],
      [3000, 3200, 15_000, true],
      [0, 1, 14_999, false],
      [0, 1, 15_000, true],
      [500, 500, 60_000, false],
    ])("after a frame with rate %i, rate %i %i ms later is sent: %s", (first, next, later, sent) => {
      const { reporter, clock, take } = setup();
      reporter.update(burning(first));
      take();
      clock.now = later;
      reporter.update(burning(next));
      expect(take()).toEqual(sent ? [{ t: "st", state: "burning", outPerMin: next, tool: "claude-code" }] : []);
    });

    it("weighs a held-back rate again only at the next snapshot", () => {
      const { reporter, clock, take } = setup();
      reporter.update(burning(1000));
      clock.now = 5_000;
      reporter.update(burning(1150));
      clock.now = 20_000;
      reporter.flushScore(false);
      expect(take()).toEqual([{ t: "st", state: "burning", outPerMin: 1000, tool: "claude-code" }]);
      reporter.update(burning(1150));
      expect(take()).toEqual([{ t: "st", state: "burning", outPerMin: 1150, tool: "claude-code" }]);
    });

    it.each<[string, Partial<TrackerSnapshot>]>([
      ["tool", { tool: "codex" }],
      ["model", { model: "gpt-5" }],
      ["surface", { surface: "cli" }],
      ["state", { state: "idle" }],
    ])("sends a change of %s at once, whatever the time since the last frame", (_, change) => {
      const { reporter, clock, take } = setup();
      reporter.update(burning(700));
      take();
      clock.now = 1;
      reporter.update(burning(700, change));
      expect(take()).toHaveLength(1);
    });

    it("sends a detail that disappears at once", () => {
      const { reporter, clock, take } = setup();
      reporter.update(burning(700, { model: "gpt-5" }));
      take();
      clock.now = 1;
      reporter.update(burning(700));
      expect(take()).toEqual([{ t: "st", state: "burning", outPerMin: 700, tool: "claude-code" }]);
    });

    it("setPresence in a tab reports the new presence once, and a shell reporter ignores it", () => {
      const tab = setup("online");
      tab.reporter.setPresence("online");
      expect(tab.take()).toEqual([]);
      tab.reporter.setPresence("idle");
      expect(tab.take()).toEqual([{ t: "st", state: "idle", outPerMin: 0 }]);
      tab.reporter.update({ state: "offline", outPerMin: 0, buckets: [] });
      tab.reporter.setPresence("online");
      expect(tab.take()).toEqual([{ t: "st", state: "online", outPerMin: 0 }]);

      const shell = setup();
      shell.reporter.update({ state: "offline", outPerMin: 0, buckets: [] });
      shell.take();
      shell.reporter.setPresence("idle");
      expect(shell.take()).toEqual([]);
      expect(shell.reporter.currentStatus).toEqual({ state: "online", outPerMin: 0 });
    });

    it("keeps a vibing tab vibing when its presence changes", () => {
      const { reporter, take } = setup("online");
      reporter.update({ state: "vibing", outPerMin: 0, tool: "chatgpt", buckets: [] });
      take();
      reporter.setPresence("idle");
      expect(take()).toEqual([]);
      expect(reporter.currentStatus).toEqual({ state: "vibing", outPerMin: 0, tool: "chatgpt" });
    });
  });

  describe("score frames", () => {
    it("keeps well-formed pairs from the shell as whole numbers, a later duplicate winning", () => {
      const { reporter } = setup();
      reporter.update(
        bridged({
          state: "offline",
          outPerMin: 0,
          buckets: [
            [100.9, 10.5],
            [101, -4],
            [102, 3],
            ["103", 1],
            [104, Number.POSITIVE_INFINITY],
            [105, 1, 2],
            null,
            [-0.5, 2],
            [102, 7],
          ],
        }),
      );
      expect([...reporter.currentBuckets]).toEqual([
        [100, 11],
        [101, 0],
        [102, 7],
        [0, 2],
      ]);
      reporter.update(bridged({ state: "offline", outPerMin: 0 }));
      expect(reporter.currentBuckets.size).toBe(0);
    });

    it("never sends a count or a rate the server would refuse, however absurd the snapshot", () => {
      // What a transcript line claiming 18446744073709551615 output tokens makes of a snapshot.
      const { reporter, take } = setup();
      const absurd = burning(4_294_967_295, {
        buckets: [
          [2_900_000, 18_446_744_073_709_551_615],
          [2_900_001, MAX_BUCKET_TOKENS],
          [2_900_002, MAX_BUCKET_TOKENS - 1],
        ],
      });
      reporter.update(absurd);
      const clamped: Array<[number, number]> = [
        [2_900_000, MAX_BUCKET_TOKENS],
        [2_900_001, MAX_BUCKET_TOKENS],
        [2_900_002, MAX_BUCKET_TOKENS - 1],
      ];
      expect(take()).toEqual([
        { t: "st", state: "burning", outPerMin: MAX_OUT_PER_MIN, tool: "claude-code" },
        { t: "sc", b: clamped },
      ]);
      reporter.replay();
      expect(take()).toEqual([
        { t: "st", state: "burning", outPerMin: MAX_OUT_PER_MIN, tool: "claude-code" },
        { t: "sc", b: clamped, full: true },
      ]);
    });

    it("sends more tokens in a known bucket only 30 s after the last score frame", () => {
      const { reporter, clock, take } = setup();
      reporter.update({ state: "offline", outPerMin: 0, buckets: [[100, 5]] });
      expect(take()).toContainEqual({ t: "sc", b: [[100, 5]] });
      clock.now = 10_000;
      reporter.update({ state: "offline", outPerMin: 0, buckets: [[100, 8]] });
      clock.now = 29_999;
      reporter.flushScore(false);
      expect(take()).toEqual([]);
      clock.now = 30_000;
      reporter.flushScore(false);
      expect(take()).toEqual([{ t: "sc", b: [[100, 8]] }]);
    });

    it("sends the first tokens of a new bucket at once, with every other changed bucket, in order", () => {
      const { reporter, clock, take } = setup();
      reporter.update({
        state: "offline",
        outPerMin: 0,
        buckets: [
          [100, 5],
          [99, 2],
        ],
      });
      take();
      clock.now = 1_000;
      reporter.update({
        state: "offline",
        outPerMin: 0,
        buckets: [
          [101, 1],
          [100, 9],
          [99, 2],
        ],
      });
      expect(take()).toEqual([
        {
          t: "sc",
          b: [
            [100, 9],
            [101, 1],
          ],
        },
      ]);
    });

    it("forcing skips the wait but not the change check; removed buckets are never reported", () => {
      const { reporter, clock, take } = setup();
      reporter.update({
        state: "offline",
        outPerMin: 0,
        buckets: [
          [100, 5],
          [101, 1],
        ],
      });
      take();
      clock.now = 1;
      reporter.flushScore(true);
      expect(take()).toEqual([]);
      reporter.update({ state: "offline", outPerMin: 0, buckets: [[101, 2]] });
      expect(take()).toEqual([]);
      reporter.flushScore(true);
      expect(take()).toEqual([{ t: "sc", b: [[101, 2]] }]);
    });
  });

  describe("disconnected and replay", () => {
    it("sends nothing while disconnected, then the current status and the full window after the hello", () => {
      const { reporter, clock, take } = setup();
      reporter.update(burning(900, { buckets: [[100, 5]] }));
      take();
      clock.connected = false;
      clock.now = 20_000;
      reporter.update(
        burning(2000, {
          buckets: [
            [100, 50],
            [101, 5],
          ],
        }),
      );
      reporter.update(
        burning(3000, {
          tool: "codex",
          buckets: [
            [100, 60],
            [101, 9],
          ],
        }),
      );
      reporter.flushScore(true);
      reporter.replay();
      expect(take()).toEqual([]);

      clock.connected = true;
      reporter.replay();
      expect(take()).toEqual([
        { t: "st", state: "burning", outPerMin: 3000, tool: "codex" },
        {
          t: "sc",
          b: [
            [100, 60],
            [101, 9],
          ],
          full: true,
        },
      ]);
    });

    it("a status withheld while disconnected still counts as never sent", () => {
      const { reporter, clock, take } = setup();
      clock.connected = false;
      reporter.update(burning(900));
      clock.connected = true;
      reporter.update(burning(900));
      expect(take()).toEqual([{ t: "st", state: "burning", outPerMin: 900, tool: "claude-code" }]);
    });

    it("starts the sent window again from the replay", () => {
      const { reporter, clock, take } = setup();
      reporter.update(burning(1000, { buckets: [[100, 5]] }));
      clock.now = 40_000;
      reporter.replay();
      take();
      reporter.flushScore(true);
      expect(take()).toEqual([]);
      clock.now = 50_000;
      reporter.update(burning(1500, { buckets: [[100, 6]] }));
      expect(take()).toEqual([]);
      clock.now = 70_000;
      reporter.flushScore(false);
      expect(take()).toEqual([{ t: "sc", b: [[100, 6]] }]);
    });
  });
});
