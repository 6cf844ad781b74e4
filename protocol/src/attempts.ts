// Attempts counted per client address in a fixed window, so guessing a secret is slowed to a crawl
// while a person who mistypes now and then never notices.

export interface AttemptRule {
  /** Attempts allowed in one window. */
  max: number;
  windowMs: number;
}

/** Addresses remembered at most; beyond it the oldest windows are forgotten first. */
const MAX_ADDRESSES = 10_000;

export class AttemptLimit {
  /** Windows by address, oldest first (a new window moves its address to the end). */
  private readonly windows = new Map<string, { start: number; count: number }>();

  constructor(
    private readonly rule: AttemptRule,
    private readonly now: () => number = Date.now,
  ) {}

  /** Milliseconds until the address may try again; 0 when it may now. */
  retryAfter(address: string): number {
    const window = this.current(address);
    return window && window.count >= this.rule.max ? window.start + this.rule.windowMs - this.now() : 0;
  }

  /** Counts one attempt of the address. */
  count(address: string): void {
    const window = this.current(address);
    if (window) {
      window.count++;
      return;
    }
    this.prune();
    this.windows.set(address, { start: this.now(), count: 1 });
  }

  private current(address: string): { start: number; count: number } | undefined {
    const window = this.windows.get(address);
    if (window && this.now() - window.start < this.rule.windowMs) return window;
    this.windows.delete(address);
    return undefined;
  }

  private prune(): void {
    const cutoff = this.now() - this.rule.windowMs;
    for (const [address, window] of this.windows) {
      if (window.start > cutoff && this.windows.size < MAX_ADDRESSES) break;
      this.windows.delete(address);
    }
  }
}
