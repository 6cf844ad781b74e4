import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["page_api/**/*.test.js"],
    environment: "node",
  },
});
