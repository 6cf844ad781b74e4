// A fake Web Audio context for tests: it records every node, connection, parameter change, start and stop.

export interface ParamEvent {
  method: "setValueAtTime" | "linearRampToValueAtTime" | "exponentialRampToValueAtTime";
  value: number;
  time: number;
}

export class FakeAudioParam {
  readonly events: ParamEvent[] = [];
  /** Nodes connected into this parameter (modulation). */
  readonly inputs: FakeNode[] = [];
  constructor(public value: number) {}
  setValueAtTime(value: number, time: number) {
    this.events.push({ method: "setValueAtTime", value, time });
    return this;
  }
  linearRampToValueAtTime(value: number, time: number) {
    this.events.push({ method: "linearRampToValueAtTime", value, time });
    return this;
  }
  exponentialRampToValueAtTime(value: number, time: number) {
    this.events.push({ method: "exponentialRampToValueAtTime", value, time });
    return this;
  }
}

export class FakeNode {
  readonly outputs: Array<FakeNode | FakeAudioParam> = [];
  constructor(readonly context: FakeAudioContext) {
    context.nodes.push(this);
  }
  connect<T extends FakeNode | FakeAudioParam>(target: T): T {
    this.outputs.push(target);
    if (target instanceof FakeAudioParam) target.inputs.push(this);
    return target;
  }
  disconnect() {
    this.outputs.length = 0;
  }
}

/** A node that starts and stops at given times. */
class FakeScheduledNode extends FakeNode {
  startedAt: number | null = null;
  stoppedAt: number | null = null;
  start(when = 0) {
    this.startedAt = when;
  }
  stop(when = 0) {
    this.stoppedAt = when;
  }
}

export class FakeGainNode extends FakeNode {
  readonly gain = new FakeAudioParam(1);
}

export class FakeOscillatorNode extends FakeScheduledNode {
  type: OscillatorType = "sine";
  readonly frequency = new FakeAudioParam(440);
}

export class FakeBiquadFilterNode extends FakeNode {
  type: BiquadFilterType = "lowpass";
  readonly frequency = new FakeAudioParam(350);
  readonly Q = new FakeAudioParam(1);
}

export class FakeAudioBuffer {
  private readonly channels: Float32Array[];
  constructor(
    readonly numberOfChannels: number,
    readonly length: number,
    readonly sampleRate: number,
  ) {
    this.channels = Array.from({ length: numberOfChannels }, () => new Float32Array(length));
  }
  getChannelData(channel: number): Float32Array {
    return this.channels[channel];
  }
}

export class FakeAudioBufferSourceNode extends FakeScheduledNode {
  buffer: FakeAudioBuffer | null = null;
  offset: number | null = null;
  override start(when = 0, offset = 0) {
    super.start(when);
    this.offset = offset;
  }
}

export class FakeAnalyserNode extends FakeNode {
  fftSize = 2048;
  /** What the next reads hand out; shorter than the buffer means the rest reads 0. */
  samples: number[] = [];
  reads = 0;
  getFloatTimeDomainData(into: Float32Array) {
    this.reads++;
    into.fill(0);
    into.set(this.samples.slice(0, into.length));
  }
}

export class FakeMediaStreamAudioSourceNode extends FakeNode {
  constructor(
    context: FakeAudioContext,
    readonly mediaStream: unknown,
  ) {
    super(context);
  }
}

export class FakeAudioContext {
  state: AudioContextState = "suspended";
  currentTime = 0;
  sampleRate = 48_000;
  resumes = 0;
  closes = 0;
  /** Every node made, in order; the destination first. */
  readonly nodes: FakeNode[] = [];
  readonly buffers: FakeAudioBuffer[] = [];
  readonly destination: FakeNode = new FakeNode(this);

  resume(): Promise<void> {
    this.resumes++;
    this.state = "running";
    return Promise.resolve();
  }
  close(): Promise<void> {
    this.closes++;
    this.state = "closed";
    return Promise.resolve();
  }
  createGain() {
    return new FakeGainNode(this);
  }
  createOscillator() {
    return new FakeOscillatorNode(this);
  }
  createBiquadFilter() {
    return new FakeBiquadFilterNode(this);
  }
  createBufferSource() {
    return new FakeAudioBufferSourceNode(this);
  }
  createBuffer(channels: number, length: number, sampleRate: number) {
    const buffer = new FakeAudioBuffer(channels, length, sampleRate);
    this.buffers.push(buffer);
    return buffer;
  }
  createAnalyser() {
    return new FakeAnalyserNode(this);
  }
  createMediaStreamSource(stream: unknown) {
    return new FakeMediaStreamAudioSourceNode(this, stream);
  }
  nodesOf<T extends FakeNode>(kind: new (...args: never[]) => T): T[] {
    return this.nodes.filter((node): node is T => node instanceof kind);
  }
}

/** A fresh AudioContext class to install as a global, with the list of contexts it made. */
export function fakeAudioContextClass(): { AudioContext: new () => FakeAudioContext; made: FakeAudioContext[] } {
  const made: FakeAudioContext[] = [];
  class AudioContext extends FakeAudioContext {
    constructor() {
      super();
      made.push(this);
    }
  }
  return { AudioContext, made };
}
