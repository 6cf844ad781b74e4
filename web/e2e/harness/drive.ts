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

/** Runs the runner's steps until it stops answering. */
export async function drive(harness: unknown): Promise<void> {
  const address = new URLSearchParams(location.search).get("drive");
  const shell = shellBridge();
  if (!address || !shell) return;
  shell.log?.("[drive] ready");
  for (;;) {
    let step: Step;
    try {
      step = (await (await fetch(`${address}/next`)).json()) as Step;
    } catch {
      return;
    }
    try {
      const fn = (0, eval)(`(${step.fn})`) as (h: unknown, arg: unknown) => unknown;
      report(shell, step.id, { ok: (await fn(harness, step.arg)) ?? null });
    } catch (error) {
      report(shell, step.id, { error: error instanceof Error ? `${error.message}\n${error.stack}` : String(error) });
    }
  }
}
