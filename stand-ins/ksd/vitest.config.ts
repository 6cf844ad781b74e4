// Vitest settings: some tests start the homeserver stand-in or the server itself as a process, which a
// busy machine makes slow.
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["src/**/*.test.ts"],
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
