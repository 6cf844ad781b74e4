// The end-to-end scripts' steps: each named, run in order, the first failure ending the run; and the one way they
// wait for a state.

/** The longest a state may take to come about on a busy machine: a guard against hangs, not a measure of speed. */
export const WAIT_MS = 90_000;

/**
 * Polls `test` (which may be async) until it gives something truthy, and gives that. After `ms` it fails, naming
 * `what` it waited for and, from `seen()`, what it saw last.
 */
export async function waitFor(what, test, { ms = WAIT_MS, every = 50, seen } = {}) {
  const end = Date.now() + ms;
  for (;;) {
    const found = await test();
    if (found) return found;
    if (Date.now() > end) {
      throw new Error(`timed out after ${ms} ms waiting for ${what}` + (seen ? `\n--- seen last:\n${seen()}` : ""));
    }
    await new Promise((resolve) => setTimeout(resolve, every));
  }
}

const steps = [];

/** Adds a step to the run. */
export function step(name, body) {
  steps.push({ name, body });
}

/** Runs the steps, printing each as it starts and "ok" or "not ok" as it ends; true when every one passed. */
export async function runSteps() {
  const started = Date.now();
  for (const { name, body } of steps) {
    console.log(`# ${((Date.now() - started) / 1000).toFixed(1)} s: ${name}`);
    try {
      await body();
      console.log(`ok - ${name}`);
    } catch (error) {
      console.log(`not ok - ${name}\n${error.stack ?? error}`);
      return false;
    }
  }
  return true;
}
