// The store's named timers: starting one cancels its previous run, and disposal cancels them all.

export type TimerName =
  | "live"
  | "banner"
  | "leave"
  | "standings"
  | "toast"
  | "slackPoll"
  | "hint"
  | "lesson"
  | "extensionAsk";

export class Timers {
  private readonly pending = new Map<TimerName, ReturnType<typeof setTimeout>>();
  private tick: ReturnType<typeof setInterval> | undefined;

  /** Runs `fire` once after `ms`, in place of any run of the same timer still waiting. */
  start(name: TimerName, ms: number, fire: () => void): void {
    this.cancel(name);
    this.pending.set(
      name,
      setTimeout(() => {
        this.pending.delete(name);
        fire();
      }, ms),
    );
  }

  cancel(name: TimerName): void {
    clearTimeout(this.pending.get(name));
    this.pending.delete(name);
  }

  /** The repeating tick, in place of any earlier one. */
  startTick(ms: number, fire: () => void): void {
    clearInterval(this.tick);
    this.tick = setInterval(fire, ms);
  }

  cancelAll(): void {
    for (const handle of this.pending.values()) clearTimeout(handle);
    this.pending.clear();
    clearInterval(this.tick);
    this.tick = undefined;
  }
}
