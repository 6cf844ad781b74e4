import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { backoffMs, LiveChannel, liveUrl, parseServerMsg } from "./live";
import type { LiveOptions, LiveState } from "./live";
import { fakeSockets } from "./test/fakeSocket";

const HELLO = { t: "hello", you: "u1", friends: [], serverTime: 0 };

/** A channel over fake sockets whose tickets come from `ticket` (a fresh "T<n>" by default). */
function channel(options: Partial<LiveOptions> = {}) {
  const { sockets, openSocket } = fakeSockets();
  let issued = 0;
  const ticket = vi.fn(options.ticket ?? (async () => "T" + ++issued));
  const live = new LiveChannel({
    baseUrl: "https://ksd.example",
    openSocket,
    random: () => 0.5,
    ...options,
    ticket,
  });
  const states: LiveState[] = [];
  const frames: unknown[] = [];
  live.onState = (s) => states.push(s);
  live.onMessage = (f) => frames.push(f);
  const last = () => sockets[sockets.length - 1];
  /** Lets the ticket's promise settle. */
  const settle = () => vi.advanceTimersByTimeAsync(0);
  /** Starts (or kicks), takes the ticket, opens the socket and says hello. */
  const connect = async (how: "start" | "kick" = "start") => {
    live[how]();
    await settle();
    last().open();
    last().receive(HELLO);
  };
  return { live, sockets, last, states, frames, ticket, settle, connect };
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

describe("backoffMs", () => {
  it.each([
    [1, 0.5, 2_000],
    [2, 0.5, 4_000],
    [3, 0.5, 8_000],
    [4, 0.5, 16_000],
    [5, 0.5, 30_000],
    [6, 0.5, 30_000],
    [40, 0.5, 30_000],
    [0, 0.5, 2_000],
    [-3, 0.5, 2_000],
    [1, 0, 1_400],
    [5, 0.999999, 39_000],
  ])("attempt %i with random %f waits %i ms", (attempt, random, ms) => {
    expect(backoffMs(attempt, () => random)).toBe(ms);
  });
});

describe("parseServerMsg", () => {
  it.each([
    ["a hello", JSON.stringify(HELLO), HELLO],
    ["an unknown kind", '{"t":"later","x":1}', { t: "later", x: 1 }],
    ["binary data", new ArrayBuffer(4), null],
    ["bad JSON", "{t:", null],
    ["an array", '[{"t":"hello"}]', null],
    ["null", "null", null],
    ["a number", "5", null],
    ["no t", '{"you":"u1"}', null],
    ["a t that is not text", '{"t":5}', null],
  ])("%s", (_what, data, frame) => {
    expect(parseServerMsg(data)).toEqual(frame);
  });
});

describe("liveUrl", () => {
  it.each([
    ["https://ksd.example//", "abc", "wss://ksd.example/v1/live?ticket=abc"],
    ["http://127.0.0.1:8787", "a b/c+d", "ws://127.0.0.1:8787/v1/live?ticket=a%20b%2Fc%2Bd"],
    ["https://ksd.example/base/", "t", "wss://ksd.example/base/v1/live?ticket=t"],
  ])("%s with %s", (base, ticket, url) => {
    expect(liveUrl(base, ticket)).toBe(url);
  });
});

describe("connecting", () => {
  it("trades a ticket for a socket and counts as connected only from hello", async () => {
    const c = channel();
    c.live.start();
    expect(c.live.state).toEqual({ kind: "connecting" });
    await c.settle();
    expect(c.last().url).toBe("wss://ksd.example/v1/live?ticket=T1");
    c.last().open();
    expect(c.live.connected).toBe(false);
    c.live.onMessage = (frame) => {
      // The store sees the new state by the time it handles hello.
      expect(frame.t).toBe("hello");
      expect(c.live.connected).toBe(true);
    };
    c.last().receive(HELLO);
    expect(c.states.map((s) => s.kind)).toEqual(["connecting", "connected"]);
  });

  it("start does nothing unless stopped", async () => {
    const c = channel();
    await c.connect();
    c.live.start();
    await c.settle();
    expect(c.sockets).toHaveLength(1);
    expect(c.ticket).toHaveBeenCalledTimes(1);
  });

  it("passes frames of unknown kinds on and drops malformed ones", async () => {
    const c = channel();
    await c.connect();
    c.last().receive('{"t":"someday"}');
    c.last().receive("[1,2]");
    c.last().receive(new ArrayBuffer(2));
    expect(c.frames).toEqual([HELLO, { t: "someday" }]);
  });
});

describe("keep-alive and the dead-connection timer", () => {
  it("pings every 25 s from the moment the socket opens, before hello too", async () => {
    const c = channel();
    c.live.start();
    await c.settle();
    c.last().open();
    await vi.advanceTimersByTimeAsync(25_000);
    expect(c.last().frames()).toEqual([{ t: "ping" }]);
    c.last().receive({ t: "pong" });
    await vi.advanceTimersByTimeAsync(25_000);
    expect(c.last().frames()).toEqual([{ t: "ping" }, { t: "ping" }]);
    expect(c.sockets).toHaveLength(1);
  });

  it("a socket that opens but never says hello is given up after 35 s", async () => {
    const c = channel();
    c.live.start();
    await c.settle();
    const socket = c.last();
    socket.open();
    await vi.advanceTimersByTimeAsync(34_999);
    expect(c.live.state.kind).toBe("connecting");
    await vi.advanceTimersByTimeAsync(1);
    expect(c.live.state).toEqual({ kind: "waiting", retryInMs: 2_000 });
    expect(socket.closedWith).toEqual({ code: undefined, reason: undefined });
    expect(socket.onmessage).toBeNull();
  });

  it("a socket that never opens is given up after 35 s", async () => {
    const c = channel();
    c.live.start();
    await c.settle();
    await vi.advanceTimersByTimeAsync(34_999);
    expect(c.live.state.kind).toBe("connecting");
    await vi.advanceTimersByTimeAsync(1);
    expect(c.live.state).toEqual({ kind: "waiting", retryInMs: 2_000 });
    expect(c.sockets[0].onopen).toBeNull();
  });

  it("pongs keep a healthy socket alive; silence ends it", async () => {
    const c = channel();
    await c.connect();
    for (let i = 0; i < 6; i++) {
      await vi.advanceTimersByTimeAsync(25_000);
      c.last().receive({ t: "pong" });
    }
    expect(c.live.connected).toBe(true);
    await vi.advanceTimersByTimeAsync(35_000);
    expect(c.live.state.kind).toBe("waiting");
  });

  it("counts a malformed frame as a sign of life", async () => {
    const c = channel();
    await c.connect();
    await vi.advanceTimersByTimeAsync(30_000);
    c.last().receive("garbage");
    await vi.advanceTimersByTimeAsync(30_000);
    expect(c.live.connected).toBe(true);
  });
});

describe("reconnecting", () => {
  it("backs off 2, 4, 8 s while the server is unreachable, and from 2 s again after a hello", async () => {
    const c = channel({ ticket: () => Promise.reject(new Error("offline")) });
    c.live.start();
    await c.settle();
    expect(c.live.state).toEqual({ kind: "waiting", retryInMs: 2_000 });
    await vi.advanceTimersByTimeAsync(2_000);
    expect(c.live.state).toEqual({ kind: "waiting", retryInMs: 4_000 });
    await vi.advanceTimersByTimeAsync(4_000);
    expect(c.live.state).toEqual({ kind: "waiting", retryInMs: 8_000 });

    c.ticket.mockImplementation(async () => "OK");
    await vi.advanceTimersByTimeAsync(8_000);
    c.last().open();
    c.last().receive(HELLO);
    c.last().drop();
    expect(c.live.state).toEqual({ kind: "waiting", retryInMs: 2_000 });
  });

  it("waits before retrying when the socket cannot be made or the ticket is missing", async () => {
    const throwing = channel({
      openSocket: () => {
        throw new SyntaxError("bad url");
      },
    });
    throwing.live.start();
    await throwing.settle();
    expect(throwing.live.state.kind).toBe("waiting");

    const empty = channel({ ticket: async () => undefined });
    empty.live.start();
    await empty.settle();
    expect(empty.live.state.kind).toBe("waiting");
    expect(empty.sockets).toHaveLength(0);
  });

  it("closes and detaches the old socket before the next attempt", async () => {
    const c = channel();
    await c.connect();
    const old = c.last();
    old.drop();
    await vi.advanceTimersByTimeAsync(2_000);
    expect(c.sockets).toHaveLength(2);
    expect(old.onclose).toBeNull();
    expect(c.last().url).toBe("wss://ksd.example/v1/live?ticket=T2");
  });

  it("a ticket that never comes does not leave the channel connecting", async () => {
    let answer: (ticket: string) => void = () => {};
    const c = channel({
      ticketTimeoutMs: 10_000,
      ticket: () => new Promise<string>((resolve) => (answer = resolve)),
    });
    c.live.start();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(c.live.state).toEqual({ kind: "waiting", retryInMs: 2_000 });
    answer("LATE");
    await c.settle();
    expect(c.sockets).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(2_000);
    expect(c.ticket).toHaveBeenCalledTimes(2);
  });

  it("stops for good when the session is refused", async () => {
    const refusal = Object.assign(new Error("signed out"), { status: 401 });
    const c = channel({ ticket: () => Promise.reject(refusal) });
    c.live.start();
    await c.settle();
    expect(c.live.state).toEqual({ kind: "unauthorized" });
    c.live.kick();
    await vi.advanceTimersByTimeAsync(120_000);
    expect(c.ticket).toHaveBeenCalledTimes(1);
  });
});

describe("generations", () => {
  it("a ticket that arrives after stop opens no socket", async () => {
    let answer: (ticket: string) => void = () => {};
    const c = channel({ ticket: () => new Promise<string>((resolve) => (answer = resolve)) });
    c.live.start();
    c.live.stop();
    answer("T");
    await c.settle();
    expect(c.sockets).toHaveLength(0);
    expect(c.live.state).toEqual({ kind: "idle" });
  });

  it("a ticket failure after stop schedules nothing", async () => {
    let fail: (e: Error) => void = () => {};
    const c = channel({ ticket: () => new Promise<string>((_, reject) => (fail = reject)) });
    c.live.start();
    c.live.stop();
    fail(new Error("late"));
    await vi.advanceTimersByTimeAsync(60_000);
    expect(c.live.state).toEqual({ kind: "idle" });
    expect(c.ticket).toHaveBeenCalledTimes(1);
  });

  it("stop closes the socket with 1000 and ends its timers", async () => {
    const c = channel();
    await c.connect();
    const socket = c.last();
    c.live.stop();
    expect(socket.closedWith).toEqual({ code: 1000, reason: "bye" });
    expect(socket.onmessage).toBeNull();
    await vi.advanceTimersByTimeAsync(120_000);
    expect(socket.frames()).toEqual([]);
    expect(c.sockets).toHaveLength(1);
    expect(c.live.state).toEqual({ kind: "idle" });
  });

  it("handlers of an older socket are no-ops even when they still fire", async () => {
    const c = channel();
    await c.connect();
    const old = c.last();
    const { onmessage, onclose } = old;
    old.drop();
    await vi.advanceTimersByTimeAsync(2_000);
    c.last().open();
    c.last().receive(HELLO);
    onmessage?.(new MessageEvent("message", { data: JSON.stringify({ t: "poke", roomIds: [] }) }));
    onclose?.(new Event("close") as CloseEvent);
    expect(c.live.connected).toBe(true);
    expect(c.frames).toEqual([HELLO, HELLO]);
  });

  it("a hello whose state change stopped the channel is not passed on", async () => {
    const c = channel();
    c.live.onState = (s) => {
      if (s.kind === "connected") c.live.stop();
    };
    await c.connect();
    expect(c.frames).toEqual([]);
    expect(c.live.state).toEqual({ kind: "idle" });
  });

  it("a retry that was pending when the channel stopped does not fire", async () => {
    const c = channel();
    await c.connect();
    c.last().drop();
    c.live.stop();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(c.ticket).toHaveBeenCalledTimes(1);
  });
});

describe("kick", () => {
  it("reconnects at once while waiting, with the attempt count reset", async () => {
    const c = channel({ ticket: () => Promise.reject(new Error("offline")) });
    c.live.start();
    await c.settle();
    await vi.advanceTimersByTimeAsync(2_000);
    expect(c.live.state).toEqual({ kind: "waiting", retryInMs: 4_000 });
    c.live.kick();
    expect(c.live.state.kind).toBe("connecting");
    await c.settle();
    expect(c.live.state).toEqual({ kind: "waiting", retryInMs: 2_000 });
    expect(c.ticket).toHaveBeenCalledTimes(3);
  });

  it.each(["connecting", "connected", "stopped"])("changes nothing while %s", async (when) => {
    const c = channel();
    if (when === "connecting") c.live.start();
    if (when === "connected") await c.connect();
    const before = c.live.state;
    c.live.kick();
    await c.settle();
    expect(c.live.state).toEqual(when === "stopped" ? { kind: "idle" } : before);
    expect(c.ticket).toHaveBeenCalledTimes(when === "stopped" ? 0 : 1);
  });
});

describe("interest", () => {
  it("is sent when it changes while connected", async () => {
    const c = channel();
    await c.connect();
    c.live.setInterest("full");
    c.live.setInterest("full");
    c.live.setInterest("summary");
    expect(c.last().frames()).toEqual([
      { t: "interest", level: "full" },
      { t: "interest", level: "summary" },
    ]);
    expect(c.live.currentInterest).toBe("summary");
  });

  it("set to full while waiting, it follows the next hello", async () => {
    const c = channel();
    await c.connect();
    c.last().drop();
    c.live.setInterest("full");
    await vi.advanceTimersByTimeAsync(2_000);
    c.last().open();
    expect(c.last().frames()).toEqual([]);
    c.last().receive(HELLO);
    expect(c.last().frames()).toEqual([{ t: "interest", level: "full" }]);
  });

  it("summary is never replayed: the server starts every socket there", async () => {
    const c = channel();
    await c.connect();
    expect(c.last().frames()).toEqual([]);
  });
});

describe("viewer and reporter frames", () => {
  it("a viewer sends presence and delivery points only while connected", async () => {
    const c = channel();
    c.live.presence("online");
    c.live.delivered([["!r:hs", 5]]);
    await c.connect();
    c.live.presence("idle");
    c.live.delivered([]);
    c.live.delivered([["!r:hs", 9]]);
    expect(c.last().frames()).toEqual([
      { t: "st", state: "idle", outPerMin: 0 },
      { t: "dl", d: [["!r:hs", 9]] },
    ]);
  });

  it("a viewer never reports", async () => {
    const c = channel();
    await c.connect();
    expect(() => c.live.report({ t: "sc", b: [[1, 2]] })).toThrow("this client is a viewer: it never sends st or sc");
    expect(c.last().frames()).toEqual([]);
  });

  it("a reporter passes its frames through unchanged, and only while connected", async () => {
    const c = channel({ reporter: true });
    const status = { t: "st", state: "burning", outPerMin: 1200, tool: "codex" } as const;
    c.live.report(status);
    await c.connect();
    c.live.report(status);
    c.live.report({ t: "sc", b: [[10, 5]], full: true });
    expect(c.last().frames()).toEqual([status, { t: "sc", b: [[10, 5]], full: true }]);
  });

  it("a reporter never sends a presence", async () => {
    const c = channel({ reporter: true });
    await c.connect();
    expect(() => c.live.presence("online")).toThrow("a reporter channel sends its tracker's status through report()");
  });

  it("frames are dropped, not queued, while the socket is not open", async () => {
    const c = channel();
    await c.connect();
    c.last().readyState = 2;
    c.live.delivered([["!r:hs", 1]]);
    c.last().readyState = 1;
    await vi.advanceTimersByTimeAsync(25_000);
    expect(c.last().frames()).toEqual([{ t: "ping" }]);
  });
});
