// Test helper: runs an injected script in a page of its own, beside a fake of the host's page interface.
import { readFileSync } from "node:fs";
import vm from "node:vm";

/** One command the page invoked, with the controls of its pending reply. */
export interface Invocation {
  name: string;
  args: Record<string, unknown> | undefined;
  resolve(reply: unknown): void;
  reject(error: string): void;
}

/** The host's page interface: commands are answered by the test, events are sent by the test. */
export class FakeHost {
  readonly invocations: Invocation[] = [];
  private readonly handlers = new Map<string, Array<(event: { payload: unknown }) => void>>();

  invoke = (name: string, args?: Record<string, unknown>): Promise<unknown> =>
    new Promise((resolve, reject) => {
      this.invocations.push({ name, args, resolve, reject });
    });

  listen = (name: string, handler: (event: { payload: unknown }) => void): void => {
    this.handlers.set(name, [...(this.handlers.get(name) ?? []), handler]);
  };

  /** Sends an event to every listener of that name, as the host would. */
  emit(name: string, payload: unknown): void {
    for (const handler of this.handlers.get(name) ?? []) handler({ payload });
  }

  listened(): string[] {
    return [...this.handlers.keys()];
  }

  /** The invocations of one command, oldest first. */
  calls(name: string): Invocation[] {
    return this.invocations.filter((call) => call.name === name);
  }

  /** Answers the oldest unanswered invocation of `name`. */
  reply(name: string, value: unknown): void {
    this.take(name).resolve(value);
  }

  /** Fails the oldest unanswered invocation of `name`. */
  fail(name: string, error: string): void {
    this.take(name).reject(error);
  }

  private readonly answered = new Set<Invocation>();

  private take(name: string): Invocation {
    const call = this.invocations.find((c) => c.name === name && !this.answered.has(c));
    if (!call) throw new Error(`no unanswered ${name}`);
    this.answered.add(call);
    return call;
  }
}

/** What a page's global scope holds for the scripts: the window itself, timers, console, storage. */
export type FakeWindow = Record<string, unknown> & {
  __ambrelHost?: FakeHost;
  ambrelDesktop?: Record<string, unknown>;
  dispatchError(message: string): void;
};

export function fakeWindow(extra: Record<string, unknown> = {}): FakeWindow {
  const errorHandlers: Array<(event: { message: string }) => void> = [];
  const page: FakeWindow = {
    setTimeout: (fn: () => void, ms: number) => setTimeout(fn, ms),
    setInterval: (fn: () => void, ms: number) => setInterval(fn, ms),
    console,
    addEventListener: (type: string, handler: (event: { message: string }) => void) => {
      if (type === "error") errorHandlers.push(handler);
    },
    dispatchError: (message: string) => {
      for (const handler of errorHandlers) handler({ message });
    },
    ...extra,
  };
  page.window = page;
  return page;
}

/** The script's text with its placeholders filled, each value as given (the shell does the same in one pass). */
export function scriptText(file: string, fills: Record<string, string> = {}): string {
  let text = readFileSync(new URL(file, import.meta.url), "utf8");
  for (const [placeholder, value] of Object.entries(fills)) text = text.split(placeholder).join(value);
  return text;
}

/** Runs a script in the page, as the web view runs a script before the page's own. */
export function runScript(page: FakeWindow, text: string): void {
  vm.runInContext(text, vm.isContext(page) ? page : vm.createContext(page));
}

/** Lets every settled promise's reactions run. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 5; i++) await Promise.resolve();
}
