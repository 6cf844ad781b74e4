// Named timers: starting one cancels its previous run, and ending the set cancels them all.

/** The store's own timers, which live as long as the page. */
export type TimerName = "live" | "banner" | "leave" | "standings" | "toast";

/** The timers of one signed-in session, ended with it. */
export type SessionTimerName = "slackPoll" | "hint" | "lesson" | "extensionAsk";

export class Timers<Name extends string = TimerName> {
  private readonly pending = new Map<Name, ReturnType<typeof setTimeout>>();
  private tick: ReturnType<typeof setInterval> | undefined;

  /** Runs `fire` once after `ms`, in place of any run of the same timer still waiting. */
  start(name: Name, ms: number, fire: () => void): void {
    this.cancel(name);
    this.pending.set(
      name,
      setTimeout(() => {
        this.pending.delete(name);
        fire();
      }, ms),
    );
  }

  cancel(name: Name): void {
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
