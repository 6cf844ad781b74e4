// The end-to-end tests of the whole program, run by ctest inside a desktop of its own (x_session.sh).
import { fileURLToPath } from "node:url";
import type { Reporter } from "vitest/node";
import { defineConfig } from "vitest/config";

/** Names each test as it starts (the verbose reporter names it as it ends): a time-out shows where the run stood. */
const starts: Reporter = {
  onTestCaseReady(test) {
    console.log(`# ${new Date().toISOString().slice(11, 19)} ${test.fullName}`);
  },
};

export default defineConfig({
  test: {
    root: fileURLToPath(new URL(".", import.meta.url)),
    include: ["*.e2e.ts"],
    reporters: ["verbose", starts],
    // Guards against hangs for a real program, its web processes and both stand-ins on a machine busy with builds;
    // each wait inside gives up sooner, naming what it waited for.
    testTimeout: 240_000,
    hookTimeout: 240_000,
  },
});
