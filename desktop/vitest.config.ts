import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["scripts/**/*.test.ts", "manifest/page_api/**/*.test.js"],
  },
});
