// A fake microphone and MediaRecorder for tests: streams whose tracks know when they stop, a recorder a test drives.

export class FakeMediaStreamTrack {
  stopped = false;
  stop() {
    this.stopped = true;
  }
}

export class FakeMediaStream {
  readonly tracks = [new FakeMediaStreamTrack()];
  getTracks() {
    return this.tracks;
  }
  get live() {
    return this.tracks.some((track) => !track.stopped);
  }
}

interface RecorderOptions {
  mimeType?: string;
  audioBitsPerSecond?: number;
}

export class FakeMediaRecorder {
  state: RecordingState = "inactive";
  readonly mimeType: string;
  timeslice: number | undefined;
  stops = 0;
  /** When set, stop() leaves its stop notice to the test (`finish` or `fail`). */
  holdStop = false;
  /** Data that the recorder hands over when it stops. */
  pending: Blob | null = null;
  ondataavailable: ((event: { data: Blob }) => void) | null = null;
  onstop: ((event: Event) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;

  constructor(
    readonly stream: FakeMediaStream,
    readonly options: RecorderOptions = {},
  ) {
    this.mimeType = options.mimeType ?? "";
  }

  start(timeslice?: number) {
    this.state = "recording";
    this.timeslice = timeslice;
  }

  stop() {
    this.stops++;
    if (this.state === "inactive") return;
    this.state = "inactive";
    if (!this.holdStop) queueMicrotask(() => this.finish());
  }

  /** Hands over a chunk, as the recorder does every timeslice. */
  emit(data: Blob) {
    this.ondataavailable?.({ data });
  }

  finish() {
    if (this.pending) this.emit(this.pending);
    this.onstop?.(new Event("stop"));
  }

  fail() {
    this.state = "inactive";
    this.onerror?.(new Event("error"));
  }
}

/** A MediaRecorder class to install as a global, supporting the given types, with the recorders it made. */
export function fakeMediaRecorderClass(supported: readonly string[]) {
  const made: FakeMediaRecorder[] = [];
  class MediaRecorder extends FakeMediaRecorder {
    static isTypeSupported(type: string) {
      return supported.includes(type);
    }
    constructor(stream: FakeMediaStream, options?: RecorderOptions) {
      super(stream, options);
      made.push(this);
    }
  }
  return { MediaRecorder, made };
}

/** A microphone whose prompt the test answers: `grant` with a stream or `deny` with an error. */
export function fakeMicrophone() {
  const asked: MediaStreamConstraints[] = [];
  const waiting: Array<{ resolve: (s: FakeMediaStream) => void; reject: (e: unknown) => void }> = [];
  const getUserMedia = (constraints: MediaStreamConstraints) => {
    asked.push(constraints);
    return new Promise<FakeMediaStream>((resolve, reject) => waiting.push({ resolve, reject }));
  };
  return {
    mediaDevices: { getUserMedia },
    asked,
    grant(stream = new FakeMediaStream()) {
      waiting.shift()!.resolve(stream);
      return stream;
    },
    deny(error: unknown) {
      waiting.shift()!.reject(error);
    },
  };
}
