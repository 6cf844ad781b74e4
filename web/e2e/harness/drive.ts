// Inside the desktop program the harness cannot be driven from a browser's debugger: given `?drive=<address>`,
// it takes its steps from that runner instead, one at a time, and reports each outcome through the shell's log.

import type { DesktopBridge } from "../../src/desktop";
import type { RecordingBridge } from "../../src/test/recordingBridge";

/** One step from the runner: a function's source, called in the page with the harness and the argument. */
interface Step {
  id: number;
  fn: string;
  arg?: unknown;
}

/** The shell's bridge, with the log line it adds to what the page's view declares. */
type ShellBridge = DesktopBridge & { log?: (msg: string) => void };

/** The real shell's bridge while the page runs inside the desktop program; null in a browser. */
export function shellBridge(): ShellBridge | null {
  const global = (window as { ambrelDesktop?: ShellBridge }).ambrelDesktop;
  return global && typeof global.onSnapshot === "function" ? global : null;
}

/** Inside the program the island's size also reaches the real shell, which fits its window to it. */
export function sizesToShell(bridge: RecordingBridge): RecordingBridge {
  const shell = shellBridge();
  if (!shell?.setIslandSize) return bridge;
  const record = bridge.setIslandSize.bind(bridge);
  bridge.setIslandSize = (width, height, shape) => {
    record(width, height, shape);
    shell.setIslandSize?.(width, height, shape);
  };
  return bridge;
}

/** The outcome of a step as one line of the program's log: "[drive] <id> " and its JSON. */
function report(shell: ShellBridge, id: number, outcome: { ok: unknown } | { error: string }): void {
  shell.log?.(`[drive] ${id} ${JSON.stringify(outcome)}`);
}

/**
 * The runner's next step. A request that fails (a kept-alive connection the runner closed as it was reused, a
 * machine too busy to answer in time) is logged and made again: giving up would leave every later step unanswered
 * with nothing in the log to say why. Once the runner has gone the program ends with it.
 */
export async function nextStep<S>(address: string, log: (msg: string) => unknown): Promise<S> {
  for (;;) {
    try {
      return (await (await fetch(`${address}/next`)).json()) as S;
    } catch (error) {
      await log(`[drive] asking for the next step failed (${String(error)}); asking again`);
      await new Promise((resolve) => setTimeout(resolve, 250));
    }
  }
}

/** Whether the page draws a frame within `ms`: a page that has stopped drawing holds every wait for a frame. */
function frameWithin(ms: number): Promise<boolean> {
  return new Promise((resolve) => {
    requestAnimationFrame(() => resolve(true));
    setTimeout(() => resolve(false), ms);
  });
}

/** Every 15 s while a step runs, says so in the log, with whether the page still draws and what still animates. */
function watchStep(id: number, log: (msg: string) => unknown): () => void {
  const started = performance.now();
  const timer = setInterval(async () => {
    const drawing = await frameWithin(1_000);
    const animating = document.getAnimations().filter((a) => a.playState !== "finished").length;
    const seconds = Math.round((performance.now() - started) / 1_000);
    log(
      `[drive] ${id} still running after ${seconds} s: ${drawing ? "a frame came" : "no frame came"} within 1 s,` +
        ` ${animating} animations unfinished`,
    );
  }, 15_000);
  return () => clearInterval(timer);
}

/** Runs the runner's steps for as long as the page lives. */
export async function drive(harness: unknown): Promise<void> {
  const address = new URLSearchParams(location.search).get("drive");
  const shell = shellBridge();
  if (!address || !shell) return;
  const log = (msg: string) => shell.log?.(msg);
  log("[drive] ready");
  for (;;) {
    const step = await nextStep<Step>(address, log);
    const unwatch = watchStep(step.id, log);
    try {
      const fn = (0, eval)(`(${step.fn})`) as (h: unknown, arg: unknown) => unknown;
      report(shell, step.id, { ok: (await fn(harness, step.arg)) ?? null });
    } catch (error) {
      report(shell, step.id, { error: error instanceof Error ? `${error.message}\n${error.stack}` : String(error) });
    } finally {
      unwatch();
    }
  }
}
