// The client's sound effects, synthesised with Web Audio at play time, and the unlock on the first gesture.

export type SoundName =
  "tick" | "send" | "nudge" | "ding" | "arrive" | "tapback" | "nudged" | "burn" | "firstPlace" | "passed" | "passedBy";

export interface SoundPlayer {
  play(name: SoundName): void;
}

const MASTER_GAIN = 0.7;
/** Ramps start and end here: an exponential ramp cannot reach 0. */
const SILENT = 0.0001;
const NOISE_SECONDS = 0.8;
const CRACKLES = 14;

// Notes of the tunes, in Hz.
const E5 = 659.25;
const G5 = 784;
const C6 = 1046.5;
const E6 = 1318.5;
const G6 = 1568;
const A6 = 1760;
const B6 = 1975.5;
const C7 = 2093;
const ARPEGGIO = [C6, E6, G6, C7];

type AudioContextClass = new () => AudioContext;

/** One sound being built: every offset counts from its start time. */
class Synth {
  constructor(
    private readonly ctx: AudioContext,
    private readonly out: AudioNode,
    private readonly t: number,
    private readonly noise: () => AudioBuffer,
  ) {}

  /** One note; `to` (when not 0) is where its pitch glides by the end. */
  blip(at: number, from: number, to: number, duration: number, shape: OscillatorType, peak: number): void {
    const start = this.t + at;
    const end = start + duration;
    const osc = this.ctx.createOscillator();
    osc.type = shape;
    osc.frequency.setValueAtTime(from, start);
    if (to) osc.frequency.exponentialRampToValueAtTime(to, end);
    const gain = this.ctx.createGain();
    gain.gain.setValueAtTime(SILENT, start);
    gain.gain.exponentialRampToValueAtTime(peak, start + 0.012);
    gain.gain.exponentialRampToValueAtTime(SILENT, end);
    osc.connect(gain).connect(this.out);
    osc.start(start);
    osc.stop(end + 0.03);
  }

  /** A low, buzzy note; `hold` counts from the note's start, the release follows it. */
  buzz(at: number, level: number, hold: number, release: number, wobble: boolean, cutoff: number): void {
    const start = this.t + at;
    const end = start + hold + release;
    const osc = this.ctx.createOscillator();
    osc.type = "square";
    osc.frequency.value = 140;
    const filter = this.ctx.createBiquadFilter();
    filter.type = "lowpass";
    filter.frequency.value = cutoff;
    const gain = this.ctx.createGain();
    osc.connect(filter).connect(gain).connect(this.out);
    const lfo = this.ctx.createOscillator();
    lfo.type = "sine";
    lfo.frequency.value = 26;
    const depth = this.ctx.createGain();
    depth.gain.value = wobble ? 0.035 : 0;
    lfo.connect(depth).connect(gain.gain);
    gain.gain.setValueAtTime(SILENT, start);
    gain.gain.linearRampToValueAtTime(level, start + 0.02);
    gain.gain.setValueAtTime(level, start + hold);
    gain.gain.linearRampToValueAtTime(SILENT, end);
    for (const o of [osc, lfo]) {
      o.start(start);
      o.stop(end + 0.03);
    }
  }

  /** A swept burst of noise with random crackles over it. */
  flame(): void {
    const noise = this.noise();
    const t = this.t;
    const whoosh = this.ctx.createBufferSource();
    whoosh.buffer = noise;
    const band = this.ctx.createBiquadFilter();
    band.type = "bandpass";
    band.Q.value = 0.9;
    band.frequency.setValueAtTime(600, t);
    band.frequency.exponentialRampToValueAtTime(2400, t + 0.2);
    const gain = this.ctx.createGain();
    gain.gain.setValueAtTime(SILENT, t);
    gain.gain.exponentialRampToValueAtTime(0.08, t + 0.05);
    gain.gain.exponentialRampToValueAtTime(SILENT, t + 0.3);
    whoosh.connect(band).connect(gain).connect(this.out);
    whoosh.start(t);
    whoosh.stop(t + 0.35);

    for (let i = 0; i < CRACKLES; i++) {
      const at = t + Math.random() * 0.35;
      const crackle = this.ctx.createBufferSource();
      crackle.buffer = noise;
      const high = this.ctx.createBiquadFilter();
      high.type = "highpass";
      high.frequency.value = 2000;
      const pop = this.ctx.createGain();
      pop.gain.setValueAtTime(SILENT, at);
      pop.gain.exponentialRampToValueAtTime(0.05 + Math.random() * 0.07, at + 0.001);
      pop.gain.exponentialRampToValueAtTime(SILENT, at + 0.004);
      crackle.connect(high).connect(pop).connect(this.out);
      crackle.start(at, Math.random() * 0.5);
      crackle.stop(at + 0.01);
    }
  }
}

const RECIPES: Record<SoundName, (s: Synth) => void> = {
  tick: (s) => s.blip(0, 1400, 1100, 0.05, "triangle", 0.05),
  send: (s) => s.blip(0, 620, 1500, 0.1, "sine", 0.09),
  ding: (s) => {
    s.blip(0, G6, 0, 0.18, "sine", 0.08);
    s.blip(0.09, E6, 0, 0.3, "sine", 0.07);
  },
  arrive: (s) => [C6, E6, G6].forEach((f, i) => s.blip(i * 0.09, f, 0, 0.22, "sine", 0.07)),
  tapback: (s) => {
    s.blip(0, E6, 0, 0.08, "sine", 0.08);
    s.blip(0.07, B6, 0, 0.14, "sine", 0.07);
  },
  firstPlace: (s) => {
    ARPEGGIO.forEach((f, i) => s.blip(i * 0.075, f, 0, 0.2, "triangle", 0.08));
    ARPEGGIO.forEach((f) => s.blip(0.3, f, 0, 0.5, "sine", 0.04));
  },
  passed: (s) => {
    s.blip(0, E6, 0, 0.16, "triangle", 0.08);
    s.blip(0.08, A6, 0, 0.26, "triangle", 0.08);
  },
  passedBy: (s) => {
    s.blip(0, G5, 0, 0.16, "sine", 0.06);
    s.blip(0.12, E5, 620, 0.3, "sine", 0.055);
  },
  nudge: (s) => s.buzz(0, 0.05, 0.34, 0.08, true, 900),
  nudged: (s) => {
    s.buzz(0, 0.05, 0.1, 0.02, false, 700);
    s.buzz(0.2, 0.05, 0.1, 0.02, false, 700);
  },
  burn: (s) => s.flame(),
};

/** The platform's audio context class, standard or vendor-prefixed, if it has one. */
function audioContextClass(): AudioContextClass | undefined {
  const scope = globalThis as { AudioContext?: AudioContextClass; webkitAudioContext?: AudioContextClass };
  return scope.AudioContext ?? scope.webkitAudioContext;
}

function pageHidden(): boolean {
  return typeof document !== "undefined" && document.hidden;
}

/** Runs `fn` once the coming frame has been painted; after a timer where there are no frames. */
function afterNextPaint(fn: () => void): void {
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => setTimeout(fn, 0));
  else setTimeout(fn, 0);
}

/** Plays sounds once unlocked by a user gesture, while enabled and while the page is shown; failures are silent. */
export class Sounds implements SoundPlayer {
  /** The user's preference: false mutes every sound. */
  enabled = true;
  /** A gesture asked for the context, which is made after that gesture's frame. */
  private asked = false;
  private ctx: AudioContext | null = null;
  private master: GainNode | null = null;
  private noise: AudioBuffer | null = null;

  /** Whether the audio context is made and running: later gestures have nothing left to do. */
  get ready(): boolean {
    return this.ctx !== null && this.ctx.state === "running";
  }

  /**
   * Call from a user gesture: browsers let audio start only after one. The context is made once the gesture's
   * frame is painted, since making it can take hundreds of milliseconds (the desktop web view starts its media
   * framework), which would hold the click's own paint; a later gesture resumes it where the browser wants the
   * start inside one.
   */
  unlock(): void {
    if (this.ctx) {
      this.context();
      return;
    }
    if (this.asked) return;
    this.asked = true;
    afterNextPaint(() => this.context());
  }

  play(name: SoundName): void {
    // Nothing before the context is made: making it here would hold whatever gesture asked for the sound.
    if (!this.enabled || !this.ctx || pageHidden()) return;
    const ctx = this.context();
    if (!ctx || !this.master) return;
    try {
      RECIPES[name](new Synth(ctx, this.master, ctx.currentTime + 0.01, () => this.noiseFor(ctx)));
    } catch {
      // A context that refuses new nodes plays nothing.
    }
  }

  /** The audio context, made on first need and asked to resume while suspended. */
  private context(): AudioContext | null {
    if (!this.ctx) {
      try {
        const Context = audioContextClass();
        if (!Context) return null;
        const ctx = new Context();
        const master = ctx.createGain();
        master.gain.value = MASTER_GAIN;
        master.connect(ctx.destination);
        this.ctx = ctx;
        this.master = master;
      } catch {
        return null;
      }
    }
    if (this.ctx.state === "suspended") {
      try {
        this.ctx.resume().catch(() => {});
      } catch {
        // Still suspended: the next sound asks again.
      }
    }
    return this.ctx;
  }

  /** Mono white noise shared by the flame and its crackles, made again if the sample rate changed. */
  private noiseFor(ctx: AudioContext): AudioBuffer {
    if (!this.noise || this.noise.sampleRate !== ctx.sampleRate) {
      const buffer = ctx.createBuffer(1, Math.floor(ctx.sampleRate * NOISE_SECONDS), ctx.sampleRate);
      const samples = buffer.getChannelData(0);
      for (let i = 0; i < samples.length; i++) samples[i] = Math.random() * 2 - 1;
      this.noise = buffer;
    }
    return this.noise;
  }
}

const GESTURES = ["pointerdown", "keydown", "touchend"] as const;

/**
 * Unlocks the player on pointer presses, key presses and touch ends until its context runs; returns a function that
 * stops listening.
 */
export function unlockOnFirstGesture(player: Pick<Sounds, "unlock" | "ready">, target: EventTarget = document): () => void {
  const capture = { capture: true };
  const stop = () => {
    for (const type of GESTURES) target.removeEventListener(type, onGesture, capture);
  };
  const onGesture = () => {
    player.unlock();
    if (player.ready) stop();
  };
  for (const type of GESTURES) target.addEventListener(type, onGesture, capture);
  return stop;
}
