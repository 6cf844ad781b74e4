// The browser tests: Debian's Chromium driven by playwright-core over the harness page.

import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    root: new URL(".", import.meta.url).pathname,
    include: ["**/*.test.ts"],
    globalSetup: ["./globalSetup.ts"],
    // A 2-core machine takes several seconds for a page with the chat and its crypto engine.
    testTimeout: 60_000,
    hookTimeout: 120_000,
    // Each file starts one browser; two at a time keep the machine free for others.
    maxWorkers: 2,
  },
});
