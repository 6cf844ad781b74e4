import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { emojiTable } from "./src/emoji/plugin.ts";

export default defineConfig({
  plugins: [react(), emojiTable()],
  test: {
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
  },
});
