// The end-to-end scripts' steps: each named, run in order, the first failure ending the run.

const steps = [];

/** Adds a step to the run. */
export function step(name, body) {
  steps.push({ name, body });
}

/** Runs the steps, printing "ok" or "not ok" for each; true when every one passed. */
export async function runSteps() {
  for (const { name, body } of steps) {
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
