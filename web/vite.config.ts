import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { contentSecurity } from "./build/contentSecurity";
import { serviceWorker } from "./build/serviceWorker";

export default defineConfig({
  plugins: [react(), contentSecurity(), serviceWorker()],
  test: {
    include: ["src/**/*.test.ts", "src/**/*.test.tsx", "build/**/*.test.ts"],
  },
});
