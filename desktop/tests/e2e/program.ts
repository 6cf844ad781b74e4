// The real program under test, started with the environment given; its standard error is kept for waiting on the
// lines it writes and for the failures' messages.
import { spawn, type ChildProcess } from "node:child_process";

/** A page with its web processes on a machine that may be busy with builds: a guard against hangs. */
export const WAIT_MS = 90_000;

/** A line of progress, straight to standard error: it shows where a run stood when its time ran out. */
export function progress(text: string): void {
  process.stderr.write(`# ${new Date().toISOString().slice(11, 19)} ${text}\n`);
}

export class Program {
  output = "";
  /** How the program ended, once it has: its exit, or the error that kept it from starting. */
  private ending: string | null = null;
  private readonly child: ChildProcess;
  private readonly ended: Promise<number | null>;

  constructor(path: string, env: NodeJS.ProcessEnv) {
    this.child = spawn(path, [], { env, stdio: ["ignore", "ignore", "pipe"] });
    this.child.stderr!.on("data", (chunk) => (this.output += chunk));
    this.ended = new Promise((resolve) => {
      this.child.on("exit", (code, signal) => {
        this.ending = `the program ended (${JSON.stringify({ code, signal })})`;
        resolve(code);
      });
      // A program that cannot be started has no process, and so no exit to wait for.
      this.child.on("error", (error) => {
        if (this.child.pid !== undefined) return;
        this.ending = `the program could not start (${error.message})`;
        resolve(null);
      });
    });
  }

  /**
   * Waits for a whole line written at or after the offset `from` of the output that holds the text, or matches the
   * expression, and gives the first such match. Fails at once when the program has ended without it.
   */
  async line(text: string | RegExp, { ms = WAIT_MS, from = 0 } = {}): Promise<RegExpMatchArray | string> {
    const end = Date.now() + ms;
    for (;;) {
      const ended = this.ending;
      // Up to the last line's end: a line still being written is not yet what it will say.
      const lines = this.output.slice(from, this.output.lastIndexOf("\n") + 1);
      const seen = typeof text === "string" ? lines.includes(text) && text : lines.match(text);
      if (seen) return seen;
      const why = ended ?? (Date.now() > end ? `timed out after ${ms} ms` : "");
      if (why) throw new Error(`${why} waiting for "${text}"\n--- output (its end):\n${this.output.slice(-20_000)}`);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }

  /** Sends the signal and resolves with the exit code. */
  end(signal: NodeJS.Signals): Promise<number | null> {
    this.child.kill(signal);
    return this.ended;
  }
}
