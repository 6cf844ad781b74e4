// Builds the harness page once and serves it with Vite's preview server on 127.0.0.1 and a free port.

import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import react from "@vitejs/plugin-react";
import { emojiTable } from "../src/emoji/plugin";
import { build, preview, type InlineConfig } from "vite";

const here = fileURLToPath(new URL(".", import.meta.url));

export interface HarnessServer {
  url: string;
  close(): Promise<void>;
}

export async function startHarnessServer(): Promise<HarnessServer> {
  const work = mkdtempSync(join(tmpdir(), "ambrel-harness-"));
  const config: InlineConfig = {
    configFile: false,
    root: join(here, "harness"),
    cacheDir: join(work, "cache"),
    logLevel: "error",
    clearScreen: false,
    plugins: [react(), emojiTable()],
    resolve: { alias: { vitest: join(here, "harness", "vitestShim.ts") } },
    build: { outDir: join(work, "dist"), emptyOutDir: true, minify: false, sourcemap: false, reportCompressedSize: false },
    preview: { host: "127.0.0.1", port: 0, strictPort: true },
  };
  try {
    await build(config);
    const server = await preview(config);
    const address = server.httpServer.address();
    if (!address || typeof address === "string") throw new Error("the harness server has no port");
    return {
      url: `http://127.0.0.1:${address.port}/`,
      async close() {
        await server.close();
        rmSync(work, { recursive: true, force: true });
      },
    };
  } catch (error) {
    rmSync(work, { recursive: true, force: true });
    throw error;
  }
}
