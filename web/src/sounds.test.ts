import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Sounds, unlockOnFirstGesture, type SoundName } from "./sounds";
import {
  fakeAudioContextClass,
  FakeAudioBufferSourceNode,
  FakeBiquadFilterNode,
  FakeGainNode,
  FakeOscillatorNode,
  type FakeAudioContext,
  type FakeAudioParam,
  type FakeNode,
} from "./test/fakeWebAudio";

const ALL: SoundName[] = [
  "tick",
  "send",
  "nudge",
  "ding",
  "arrive",
  "tapback",
  "nudged",
  "burn",
  "firstPlace",
  "passed",
  "passedBy",
];

let made: FakeAudioContext[];
let page: { hidden: boolean };

beforeEach(() => {
  const fake = fakeAudioContextClass();
  made = fake.made;
  page = { hidden: false };
  vi.stubGlobal("AudioContext", fake.AudioContext);
  vi.stubGlobal("document", page);
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const r = (x: number) => Math.round(x * 1e6) / 1e6;
const times = (param: FakeAudioParam) => param.events.map((e) => [e.method, r(e.value), r(e.time)]);

/** An unlocked player whose context stands at 5 s, so sounds start at 5.01 s. */
function player() {
  const sounds = new Sounds();
  sounds.unlock();
  vi.runAllTimers();
  const ctx = made[0];
  ctx.currentTime = 5;
  const master = ctx.nodes[1] as FakeGainNode;
  const fresh = ctx.nodes.length;
  return { sounds, ctx, master, made: () => ctx.nodes.slice(fresh), t: 5.01 };
}

describe("unlocking", () => {
  it("makes no context and plays nothing before a gesture", () => {
    const sounds = new Sounds();
    sounds.play("ding");
    expect(made).toHaveLength(0);
    expect(sounds.ready).toBe(false);
  });

  it("makes the context once the first gesture's frame is painted, and listens until it runs", () => {
    const target = new EventTarget();
    const addListener = vi.spyOn(target, "addEventListener");
    const removeListener = vi.spyOn(target, "removeEventListener");
    const sounds = new Sounds();
    unlockOnFirstGesture(sounds, target);
    expect(addListener.mock.calls.map(([type, , options]) => [type, options])).toEqual([
      ["pointerdown", { capture: true }],
      ["keydown", { capture: true }],
      ["touchend", { capture: true }],
    ]);
    target.dispatchEvent(new Event("keydown"));
    // Not inside the gesture: making a context can hold its paint for hundreds of milliseconds.
    expect(made).toHaveLength(0);
    sounds.play("ding");
    expect(made).toHaveLength(0);
    target.dispatchEvent(new Event("pointerdown"));
    vi.runAllTimers();
    expect(made).toHaveLength(1);
    expect(made[0].resumes).toBe(1);
    expect(made[0].nodes[1]).toBeInstanceOf(FakeGainNode);
    expect((made[0].nodes[1] as FakeGainNode).gain.value).toBe(0.7);
    expect(made[0].nodes[1].outputs).toEqual([made[0].destination]);
    // A browser that starts audio only inside a gesture: the next one resumes the context, and once it runs
    // nothing listens any more.
    made[0].state = "suspended";
    expect(removeListener).not.toHaveBeenCalled();
    target.dispatchEvent(new Event("touchend"));
    expect(made[0].resumes).toBe(2);
    expect(removeListener).toHaveBeenCalledTimes(3);
    target.dispatchEvent(new Event("keydown"));
    expect(made).toHaveLength(1);
    expect(made[0].resumes).toBe(2);
  });

  it.each(["pointerdown", "touchend"])("unlocks on %s too", (type) => {
    const target = new EventTarget();
    const sounds = new Sounds();
    unlockOnFirstGesture(sounds, target);
    target.dispatchEvent(new Event(type));
    vi.runAllTimers();
    expect(sounds.ready).toBe(true);
  });

  it("stops listening when asked to", () => {
    const target = new EventTarget();
    const sounds = new Sounds();
    unlockOnFirstGesture(sounds, target)();
    target.dispatchEvent(new Event("keydown"));
    expect(sounds.ready).toBe(false);
  });

  it("resumes a suspended context before a sound, not a running one", () => {
    const { sounds, ctx } = player();
    ctx.state = "suspended";
    sounds.play("tick");
    sounds.play("tick");
    expect(ctx.resumes).toBe(2);
  });
});

describe("when nothing plays", () => {
  it.each<[string, (s: Sounds) => void]>([
    ["muted", (s) => (s.enabled = false)],
    ["the page hidden", () => (page.hidden = true)],
  ])("%s: no nodes are made and the sound is dropped", (_, quiet) => {
    const { sounds, made: nodes } = player();
    quiet(sounds);
    sounds.play("ding");
    expect(nodes()).toEqual([]);
    sounds.enabled = true;
    page.hidden = false;
    sounds.play("tick");
    expect(nodes().filter((n) => n instanceof FakeOscillatorNode)).toHaveLength(1);
  });

  it("falls back to the vendor-prefixed context", () => {
    const fake = fakeAudioContextClass();
    vi.stubGlobal("AudioContext", undefined);
    vi.stubGlobal("webkitAudioContext", fake.AudioContext);
    const sounds = new Sounds();
    sounds.unlock();
    vi.runAllTimers();
    sounds.play("send");
    expect(fake.made).toHaveLength(1);
    expect(fake.made[0].nodesOf(FakeOscillatorNode)).toHaveLength(1);
  });

  it.each<[string, () => void]>([
    ["no audio in the platform", () => vi.stubGlobal("AudioContext", undefined)],
    [
      "a context that cannot be made",
      () =>
        vi.stubGlobal(
          "AudioContext",
          class {
            constructor() {
              throw new Error("not allowed");
            }
          },
        ),
    ],
    [
      "a context that will not resume",
      () => {
        const fake = fakeAudioContextClass();
        fake.AudioContext.prototype.resume = () => Promise.reject(new Error("no"));
        vi.stubGlobal("AudioContext", fake.AudioContext);
      },
    ],
    [
      "a context that refuses nodes",
      () => {
        const fake = fakeAudioContextClass();
        fake.AudioContext.prototype.createOscillator = () => {
          throw new Error("closed");
        };
        vi.stubGlobal("AudioContext", fake.AudioContext);
      },
    ],
  ])("%s is silent", async (_, install) => {
    install();
    const sounds = new Sounds();
    expect(() => {
      sounds.unlock();
      vi.runAllTimers();
      for (const name of ALL) sounds.play(name);
    }).not.toThrow();
    await Promise.resolve();
  });
});

/** A note as [offset, from Hz, to Hz or 0, duration, shape, peak], after checking its envelope and wiring. */
function blipOf(osc: FakeOscillatorNode, t: number, master: FakeNode) {
  const gain = osc.outputs[0] as FakeGainNode;
  expect(gain.outputs).toEqual([master]);
  const start = osc.startedAt!;
  const peak = gain.gain.events[1].value;
  const end = gain.gain.events[2].time;
  expect(times(gain.gain)).toEqual([
    ["setValueAtTime", 0.0001, r(start)],
    ["exponentialRampToValueAtTime", r(peak), r(start + 0.012)],
    ["exponentialRampToValueAtTime", 0.0001, r(end)],
  ]);
  expect(r(osc.stoppedAt!)).toBe(r(end + 0.03));
  const [from, glide] = osc.frequency.events;
  expect([from.method, r(from.time)]).toEqual(["setValueAtTime", r(start)]);
  if (glide) expect([glide.method, r(glide.time)]).toEqual(["exponentialRampToValueAtTime", r(end)]);
  return [r(start - t), from.value, glide?.value ?? 0, r(end - start), osc.type, peak];
}

describe("recipes", () => {
  const ARPEGGIO = [1046.5, 1318.5, 1568, 2093];
  it.each<[SoundName, unknown[][]]>([
    ["tick", [[0, 1400, 1100, 0.05, "triangle", 0.05]]],
    ["send", [[0, 620, 1500, 0.1, "sine", 0.09]]],
    [
      "ding",
      [
        [0, 1568, 0, 0.18, "sine", 0.08],
        [0.09, 1318.5, 0, 0.3, "sine", 0.07],
      ],
    ],
    [
      "arrive",
      [
        [0, 1046.5, 0, 0.22, "sine", 0.07],
        [0.09, 1318.5, 0, 0.22, "sine", 0.07],
        [0.18, 1568, 0, 0.22, "sine", 0.07],
      ],
    ],
    [
      "tapback",
      [
        [0, 1318.5, 0, 0.08, "sine", 0.08],
        [0.07, 1975.5, 0, 0.14, "sine", 0.07],
      ],
    ],
    [
      "firstPlace",
      [
        ...ARPEGGIO.map((f, i) => [r(i * 0.075), f, 0, 0.2, "triangle", 0.08]),
        ...ARPEGGIO.map((f) => [0.3, f, 0, 0.5, "sine", 0.04]),
      ],
    ],
    [
      "passed",
      [
        [0, 1318.5, 0, 0.16, "triangle", 0.08],
        [0.08, 1760, 0, 0.26, "triangle", 0.08],
      ],
    ],
    [
      "passedBy",
      [
        [0, 784, 0, 0.16, "sine", 0.06],
        [0.12, 659.25, 620, 0.3, "sine", 0.055],
      ],
    ],
  ])("%s", (name, notes) => {
    const { sounds, ctx, master, t } = player();
    sounds.play(name);
    expect(ctx.nodesOf(FakeOscillatorNode).map((osc) => blipOf(osc, t, master))).toEqual(notes);
  });

  /** Each buzz as its start offset, after checking the whole voice. */
  interface Buzz {
    level: number;
    hold: number;
    release: number;
    depth: number;
    cutoff: number;
  }
  function buzzes(ctx: FakeAudioContext, t: number, master: FakeNode, expected: Buzz) {
    const oscillators = ctx.nodesOf(FakeOscillatorNode);
    const squares = oscillators.filter((o) => o.type === "square");
    return squares.map((osc) => {
      const start = osc.startedAt!;
      const end = start + expected.hold + expected.release;
      expect(osc.frequency.value).toBe(140);
      const filter = osc.outputs[0] as FakeBiquadFilterNode;
      expect([filter.type, filter.frequency.value]).toEqual(["lowpass", expected.cutoff]);
      const gain = filter.outputs[0] as FakeGainNode;
      expect(gain.outputs).toEqual([master]);
      expect(times(gain.gain)).toEqual([
        ["setValueAtTime", 0.0001, r(start)],
        ["linearRampToValueAtTime", expected.level, r(start + 0.02)],
        ["setValueAtTime", expected.level, r(start + expected.hold)],
        ["linearRampToValueAtTime", 0.0001, r(end)],
      ]);
      const [depth] = gain.gain.inputs as FakeGainNode[];
      expect(depth.gain.value).toBe(expected.depth);
      const [lfo] = oscillators.filter((o) => o.outputs[0] === depth);
      expect([lfo.type, lfo.frequency.value, lfo.startedAt]).toEqual(["sine", 26, start]);
      expect([r(osc.stoppedAt!), r(lfo.stoppedAt!)]).toEqual([r(end + 0.03), r(end + 0.03)]);
      return r(start - t);
    });
  }

  it("nudge: one wobbling buzz", () => {
    const { sounds, ctx, master, t } = player();
    sounds.play("nudge");
    expect(buzzes(ctx, t, master, { level: 0.05, hold: 0.34, release: 0.08, depth: 0.035, cutoff: 900 })).toEqual([0]);
  });

  it("nudged: two buzzes 0.2 s apart, each 0.12 s long, without wobble", () => {
    const { sounds, ctx, master, t } = player();
    sounds.play("nudged");
    expect(buzzes(ctx, t, master, { level: 0.05, hold: 0.1, release: 0.02, depth: 0, cutoff: 700 })).toEqual([0, 0.2]);
  });

  it("burn: a fixed sweep of noise with random crackles over it", () => {
    const { sounds, ctx, master, made: fresh, t } = player();
    sounds.play("burn");
    const first = fresh();
    sounds.play("burn");
    const second = fresh().slice(first.length);

    expect(ctx.buffers).toHaveLength(1);
    const [noise] = ctx.buffers;
    expect([noise.numberOfChannels, noise.length, noise.sampleRate]).toEqual([1, 38_400, 48_000]);
    const samples = noise.getChannelData(0);
    expect(samples.every((s) => s >= -1 && s < 1)).toBe(true);
    expect(new Set(samples).size).toBeGreaterThan(1000);

    const sweep = (nodes: FakeNode[]) => {
      const [whoosh, ...crackles] = nodes.filter((n) => n instanceof FakeAudioBufferSourceNode);
      const band = whoosh.outputs[0] as FakeBiquadFilterNode;
      const gain = band.outputs[0] as FakeGainNode;
      expect(gain.outputs).toEqual([master]);
      expect(whoosh.buffer).toBe(noise);
      return {
        whoosh: [whoosh.startedAt, whoosh.offset, r(whoosh.stoppedAt!), band.type, band.Q.value],
        band: times(band.frequency),
        gain: times(gain.gain),
        crackles,
      };
    };
    const a = sweep(first);
    const b = sweep(second);
    expect(a.whoosh).toEqual([t, 0, r(t + 0.35), "bandpass", 0.9]);
    expect(a.band).toEqual([
      ["setValueAtTime", 600, t],
      ["exponentialRampToValueAtTime", 2400, r(t + 0.2)],
    ]);
    expect(a.gain).toEqual([
      ["setValueAtTime", 0.0001, t],
      ["exponentialRampToValueAtTime", 0.08, r(t + 0.05)],
      ["exponentialRampToValueAtTime", 0.0001, r(t + 0.3)],
    ]);
    expect([b.whoosh, b.band, b.gain]).toEqual([a.whoosh, a.band, a.gain]);

    const crackle = (source: FakeAudioBufferSourceNode) => {
      const at = source.startedAt!;
      const high = source.outputs[0] as FakeBiquadFilterNode;
      const pop = high.outputs[0] as FakeGainNode;
      expect(source.buffer).toBe(noise);
      expect([high.type, high.frequency.value]).toEqual(["highpass", 2000]);
      expect(pop.outputs).toEqual([master]);
      const [rise, peak, fall] = pop.gain.events;
      expect([rise.value, r(rise.time), r(peak.time), fall.value, r(fall.time)]).toEqual([
        0.0001,
        r(at),
        r(at + 0.001),
        0.0001,
        r(at + 0.004),
      ]);
      expect(r(source.stoppedAt!)).toBe(r(at + 0.01));
      expect(at).toBeGreaterThanOrEqual(t);
      expect(at).toBeLessThan(t + 0.35);
      expect(source.offset).toBeGreaterThanOrEqual(0);
      expect(source.offset).toBeLessThan(0.5);
      expect(peak.value).toBeGreaterThanOrEqual(0.05);
      expect(peak.value).toBeLessThan(0.12);
      return [at, source.offset, peak.value];
    };
    expect(a.crackles).toHaveLength(14);
    expect(b.crackles).toHaveLength(14);
    expect(b.crackles.map(crackle)).not.toEqual(a.crackles.map(crackle));
  });

  it("makes the noise again when the sample rate changes", () => {
    const { sounds, ctx } = player();
    sounds.play("burn");
    ctx.sampleRate = 44_100;
    sounds.play("burn");
    expect(ctx.buffers.map((b) => [b.sampleRate, b.length])).toEqual([
      [48_000, 38_400],
      [44_100, 35_280],
    ]);
  });

  it("every sound starts at its time and stops itself within a second, overlapping the last", () => {
    const { sounds, ctx, t } = player();
    for (const name of ALL) sounds.play(name);
    const scheduled = ctx.nodes.filter(
      (n): n is FakeOscillatorNode | FakeAudioBufferSourceNode =>
        n instanceof FakeOscillatorNode || n instanceof FakeAudioBufferSourceNode,
    );
    expect(scheduled.length).toBeGreaterThan(ALL.length);
    for (const node of scheduled) {
      expect(node.startedAt).toBeGreaterThanOrEqual(t);
      expect(node.stoppedAt! - t).toBeLessThanOrEqual(1);
    }
  });
});
