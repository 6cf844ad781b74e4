// Serves the harness page with Vite on 127.0.0.1 and a free port, with a cache folder of its own.

import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import react from "@vitejs/plugin-react";
import { createServer } from "vite";

const here = fileURLToPath(new URL(".", import.meta.url));

export interface HarnessServer {
  url: string;
  close(): Promise<void>;
}

export async function startHarnessServer(): Promise<HarnessServer> {
  const cacheDir = mkdtempSync(join(tmpdir(), "ambrel-harness-vite-"));
  const server = await createServer({
    configFile: false,
    root: join(here, "harness"),
    cacheDir,
    logLevel: "error",
    clearScreen: false,
    plugins: [react()],
    resolve: { alias: { vitest: join(here, "harness", "vitestShim.ts") } },
    server: { host: "127.0.0.1", port: 0, strictPort: true, hmr: false, watch: null },
    optimizeDeps: { entries: [join(here, "harness", "index.html")] },
  });
  await server.listen();
  const address = server.httpServer?.address();
  if (!address || typeof address === "string") throw new Error("the harness server has no port");
  return {
    url: `http://127.0.0.1:${address.port}/`,
    async close() {
      await server.close();
      rmSync(cacheDir, { recursive: true, force: true });
    },
  };
}
