// A microphone stand-in for the store: the test decides when the microphone is granted and what a stop gives.

import type { Recording } from "../recorder";
import type { RecorderLike } from "../store";

export class FakeRecorder implements RecorderLike {
  level = 0.4;
  elapsed = 1_200;
  started = false;
  stopped = false;
  cancelled = false;
  /** What `stop` gives. */
  recording: Recording | null = null;
  private grant: () => void = () => {};
  private refuse: (error: unknown) => void = () => {};

  /** Starts at once unless `waiting`, when the test calls `allow` or `deny`. */
  constructor(
    readonly onLimit: () => void,
    private readonly waiting = false,
  ) {}

  start(): Promise<void> {
    this.started = true;
    if (!this.waiting) return Promise.resolve();
    return new Promise((resolve, reject) => {
      this.grant = resolve;
      this.refuse = reject;
    });
  }

  allow(): void {
    this.grant();
  }

  deny(error: unknown): void {
    this.refuse(error);
  }

  async stop(): Promise<Recording | null> {
    this.stopped = true;
    return this.recording;
  }

  cancel(): void {
    this.cancelled = true;
  }
}
