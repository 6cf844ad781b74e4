import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { contentSecurity } from "./build/contentSecurity.ts";
import { serviceWorker } from "./build/serviceWorker.ts";
import { emojiTable } from "./src/emoji/plugin.ts";

export default defineConfig({
  plugins: [react(), emojiTable(), contentSecurity(), serviceWorker()],
  // The chat module (the Matrix library, about 900 kB) is one chunk by design, loaded only once signed in.
  build: { chunkSizeWarningLimit: 1_000 },
  test: {
    include: ["src/**/*.test.ts", "src/**/*.test.tsx", "build/**/*.test.ts"],
    // Some tests run real clients against the homeserver stand-in, which a 2-core machine makes slow.
    testTimeout: 20_000,
  },
});
