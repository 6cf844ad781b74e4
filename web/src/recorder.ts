// The microphone recorder for voice notes: capture, a live level, and the finished recording.
import { levelOf, MAX_VOICE_MS, recordingType, resample, WAVE_BARS } from "./voice";

/** A finished recording. */
export interface Recording {
  blob: Blob;
  mimetype: string;
  /** From the start of recording to the stop, in ms. */
  duration: number;
  /** 48 levels from 0 to 1, oldest first; empty when no level was ever sampled. */
  waveform: number[];
}

const BIT_RATE = 48_000;
const CHUNK_MS = 250;
const SAMPLE_MS = 50;
const ANALYSER_SAMPLES = 1024;
/** How much of the old level stays when the new one is quieter, so the bars fall like a voice. */
const FALL_KEEP = 0.6;

/** The platform offers microphone capture and a media recorder. */
export function canRecord(): boolean {
  return (
    typeof navigator !== "undefined" &&
    typeof navigator.mediaDevices?.getUserMedia === "function" &&
    typeof MediaRecorder !== "undefined"
  );
}

/** The person's sentence for a recording that failed to start. */
export function micProblem(error: unknown): string {
  const name = typeof error === "object" && error !== null && "name" in error ? error.name : undefined;
  switch (name) {
    case "NotAllowedError":
    case "SecurityError":
      return "Ambrel can't use your microphone. Allow it in your browser's site settings, then try again.";
    case "NotFoundError":
    case "OverconstrainedError":
      return "No microphone found.";
    case "NotReadableError":
      return "Your microphone is busy in another app.";
    default:
      return "Couldn't start recording.";
  }
}

/** The level meter: an analyser on the microphone and the buffer it reads into. */
interface Meter {
  context: AudioContext;
  analyser: AnalyserNode;
  samples: Float32Array<ArrayBuffer>;
}

/** One voice note from the microphone: made, started, then stopped or cancelled, and released either way. */
export class VoiceRecorder {
  private stream: MediaStream | null = null;
  private media: MediaRecorder | null = null;
  private meter: Meter | null = null;
  private readonly chunks: Blob[] = [];
  private readonly levels: number[] = [];
  private sampler: ReturnType<typeof setInterval> | undefined;
  private limitTimer: ReturnType<typeof setTimeout> | undefined;
  private startedAt: number | null = null;
  private done = false;
  private currentLevel = 0;

  /** `onLimit` runs when the recording reaches its longest allowed length. */
  constructor(private readonly onLimit?: () => void) {}

  /** The newest smoothed level, 0 to 1. */
  get level(): number {
    return this.currentLevel;
  }

  /** Ms since the recording started, 0 before. */
  get elapsed(): number {
    return this.startedAt === null ? 0 : performance.now() - this.startedAt;
  }

  /** Asks for the microphone and starts recording; fails with the platform's error. */
  async start(): Promise<void> {
    const stream = await navigator.mediaDevices.getUserMedia({
      audio: { echoCancellation: true, noiseSuppression: true, autoGainControl: true },
    });
    if (this.done) {
      // Cancelled while the browser asked.
      for (const track of stream.getTracks()) track.stop();
      return;
    }
    this.stream = stream;
    try {
      const mimeType = recordingType((type) => MediaRecorder.isTypeSupported(type));
      const media = new MediaRecorder(stream, { audioBitsPerSecond: BIT_RATE, ...(mimeType ? { mimeType } : {}) });
      media.ondataavailable = (event) => {
        if (event.data.size > 0) this.chunks.push(event.data);
      };
      this.media = media;
      this.meter = startMeter(stream);
      media.start(CHUNK_MS);
    } catch (error) {
      // A recorder that cannot start must not leave the microphone on.
      this.done = true;
      this.release();
      throw error;
    }
    this.startedAt = performance.now();
    if (this.meter) this.sampler = setInterval(() => this.sample(), SAMPLE_MS);
    this.limitTimer = setTimeout(() => this.onLimit?.(), MAX_VOICE_MS);
  }

  /** Finishes the recording; none when it never started or is already over. */
  async stop(): Promise<Recording | null> {
    const duration = this.elapsed;
    const media = this.media;
    if (this.startedAt === null || this.done || !media) {
      this.cancel();
      return null;
    }
    this.done = true;
    if (media.state !== "inactive") {
      await new Promise<void>((resolve) => {
        media.onstop = () => resolve();
        media.onerror = () => resolve();
        try {
          media.stop();
        } catch {
          resolve();
        }
      });
    }
    const mimetype = media.mimeType || this.chunks[0]?.type || "audio/webm";
    const recording: Recording = {
      blob: new Blob(this.chunks, { type: mimetype }),
      mimetype,
      duration,
      waveform: resample(this.levels, WAVE_BARS),
    };
    this.release();
    return recording;
  }

  /** Drops the recording and releases the microphone. */
  cancel(): void {
    this.done = true;
    const media = this.media;
    if (media && media.state !== "inactive") {
      media.ondataavailable = null;
      try {
        media.stop();
      } catch {
        // Already stopping: nothing more to drop.
      }
    }
    this.release();
  }

  private sample(): void {
    if (!this.meter) return;
    this.meter.analyser.getFloatTimeDomainData(this.meter.samples);
    const fresh = levelOf(this.meter.samples);
    this.currentLevel = fresh > this.currentLevel ? fresh : FALL_KEEP * this.currentLevel + (1 - FALL_KEEP) * fresh;
    this.levels.push(this.currentLevel);
  }

  private release(): void {
    clearInterval(this.sampler);
    clearTimeout(this.limitTimer);
    for (const track of this.stream?.getTracks() ?? []) track.stop();
    this.stream = null;
    if (this.meter) closeQuietly(this.meter.context);
    this.meter = null;
    this.currentLevel = 0;
  }
}

/** An analyser fed by the microphone, or none when metering cannot be set up (the note records without levels). */
function startMeter(stream: MediaStream): Meter | null {
  let context: AudioContext | undefined;
  try {
    context = new AudioContext();
    const analyser = context.createAnalyser();
    analyser.fftSize = ANALYSER_SAMPLES;
    context.createMediaStreamSource(stream).connect(analyser);
    context.resume().catch(() => {});
    return { context, analyser, samples: new Float32Array(analyser.fftSize) };
  } catch {
    if (context) closeQuietly(context);
    return null;
  }
}

function closeQuietly(context: AudioContext): void {
  try {
    context.close().catch(() => {});
  } catch {
    // Already closed.
  }
}
