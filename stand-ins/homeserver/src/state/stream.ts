// Stream positions shared by everything a sync can return, and the wake-up call for waiting syncs.

export class Stream {
  /** The newest position handed out for room events, ephemeral data, account data and key changes. */
  pos = 0;
  /** The newest id handed out for to-device messages, which have their own stream. */
  toDevicePos = 0;
  /** Set once the server closes: waits end at once from then on. */
  closed = false;
  private waiters = new Set<() => void>();
  /** Called at every position handed out, so that the positions are stored. */
  onAdvance: () => void = () => undefined;

  /** How many syncs are waiting for news. */
  get waiting(): number {
    return this.waiters.size;
  }

  next(): number {
    this.onAdvance();
    return ++this.pos;
  }

  nextToDevice(): number {
    this.onAdvance();
    return ++this.toDevicePos;
  }

  /** Wakes every waiting sync; call it only after the change is stored. */
  notify(): void {
    const waiters = [...this.waiters];
    this.waiters.clear();
    for (const wake of waiters) wake();
  }

  /** Resolves at the next notify, after timeoutMs, or when the signal aborts, whichever comes first. */
  wait(timeoutMs: number, signal: AbortSignal): Promise<void> {
    return new Promise((resolve) => {
      const done = (): void => {
        clearTimeout(timer);
        signal.removeEventListener("abort", done);
        this.waiters.delete(done);
        resolve();
      };
      const timer = setTimeout(done, timeoutMs);
      signal.addEventListener("abort", done, { once: true });
      this.waiters.add(done);
      if (signal.aborted || this.closed) done();
    });
  }

  /** Ends every wait (the server is closing). */
  close(): void {
    this.closed = true;
    this.notify();
  }
}
