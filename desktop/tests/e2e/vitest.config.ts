// The end-to-end tests of the whole program, run by ctest inside a desktop of its own (x_session.sh).
import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    root: fileURLToPath(new URL(".", import.meta.url)),
    include: ["*.e2e.ts"],
    // A real program, its web processes and both stand-ins on a machine that may be busy with builds.
    testTimeout: 240_000,
    hookTimeout: 120_000,
  },
});
