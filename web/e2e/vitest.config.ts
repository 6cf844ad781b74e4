// The browser tests: Debian's Chromium driven by playwright-core over the harness page.

import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    root: new URL(".", import.meta.url).pathname,
    include: ["**/*.test.ts"],
    globalSetup: ["./globalSetup.ts"],
    testTimeout: 30_000,
    hookTimeout: 60_000,
    // Each file starts one browser; two at a time keep the machine free for others.
    maxWorkers: 2,
  },
});
