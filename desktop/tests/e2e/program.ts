// The real program under test, started with the environment given; its standard error is kept for waiting on the
// lines it writes and for the failures' messages.
import { spawn, type ChildProcess } from "node:child_process";

/** A page with its web processes on a machine that may be busy with builds. */
export const WAIT_MS = 90_000;

export class Program {
  output = "";
  private readonly child: ChildProcess;
  private readonly ended: Promise<number | null>;

  constructor(path: string, env: NodeJS.ProcessEnv) {
    this.child = spawn(path, [], { env, stdio: ["ignore", "ignore", "pipe"] });
    this.child.stderr!.on("data", (chunk) => (this.output += chunk));
    this.ended = new Promise((resolve) => this.child.on("exit", (code) => resolve(code)));
  }

  /** Waits for a line that holds the text, or matches the expression, and gives the first such match. */
  async line(text: string | RegExp, ms = WAIT_MS): Promise<RegExpMatchArray | string> {
    const end = Date.now() + ms;
    for (;;) {
      const seen = typeof text === "string" ? this.output.includes(text) && text : this.output.match(text);
      if (seen) return seen;
      if (Date.now() > end) throw new Error(`timed out waiting for "${text}"\n--- output:\n${this.output}`);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }

  /** Sends the signal and resolves with the exit code. */
  end(signal: NodeJS.Signals): Promise<number | null> {
    this.child.kill(signal);
    return this.ended;
  }
}
