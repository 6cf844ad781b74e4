// The runner's end of a page driven from a test: the page asks for its next step with a request this server holds
// until there is one, carries it out and reports the outcome as a "[drive] <id> <JSON>" line of the program's log.
// The views' harness takes its steps so (web/e2e/harness/drive.ts, a function's source each), and so does the
// program's own page through the script of the signed-in page test (page_steps.ts, a named step each).
import { createServer, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import type { Program } from "./program";

/** Hands the page one step at a time; `P` is what a function run in the page is called with, beside its argument. */
export class Driver<P> {
  private waiting: ServerResponse | null = null;
  private stuck: string | null = null;
  private readonly queue: string[] = [];
  private next = 1;

  private constructor(
    private readonly server: Server,
    readonly url: string,
  ) {}

  static async start<P>(): Promise<Driver<P>> {
    let driver: Driver<P> | null = null;
    const server = createServer((request, response) => {
      response.setHeader("Access-Control-Allow-Origin", "*");
      if (request.url !== "/next") return void response.writeHead(404).end();
      driver!.waiting = response;
      driver!.flush();
    });
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    driver = new Driver<P>(server, `http://127.0.0.1:${(server.address() as AddressInfo).port}`);
    return driver;
  }

  /**
   * Hands the page one step (its id added) and gives what the page answered. A step that never answers holds the
   * page: every later one fails at once, naming it, instead of waiting in turn.
   */
  async step<R>(running: Program, step: Record<string, unknown>): Promise<R> {
    if (this.stuck) throw new Error(`the page is still in an earlier step: ${this.stuck}`);
    const id = this.next++;
    const text = JSON.stringify({ id, ...step });
    this.queue.push(text);
    this.flush();
    // The outcome is JSON; a step that runs long also logs "[drive] <id> still running ..." lines before it.
    const answer = running.line(new RegExp(`\\[drive\\] ${id} (\\{.*)`)).catch((error: Error) => {
      this.stuck = `${text.slice(0, 200)} (${error.message.split("\n")[0]})`;
      throw error;
    });
    const [, json] = (await answer) as RegExpMatchArray;
    const outcome = JSON.parse(json!) as { ok: R } | { error: string };
    if ("error" in outcome) throw new Error(`in the page: ${outcome.error}`);
    return outcome.ok;
  }

  /** Runs `fn` in a page that takes a function's source as its step, with `arg`, and gives what it returned. */
  run<A, R>(running: Program, fn: (page: P, arg: A) => R | Promise<R>, arg?: A): Promise<Awaited<R>> {
    return this.step(running, { fn: fn.toString(), arg });
  }

  private flush(): void {
    if (!this.waiting || this.queue.length === 0) return;
    this.waiting.writeHead(200, { "Content-Type": "application/json" }).end(this.queue.shift());
    this.waiting = null;
  }

  close(): Promise<void> {
    this.waiting?.destroy();
    this.server.closeAllConnections();
    return new Promise((resolve) => this.server.close(() => resolve()));
  }
}
