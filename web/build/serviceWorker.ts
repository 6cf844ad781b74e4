// Fills the service worker's VERSION and SHELL from the finished build: the page's own files and the chunks the
// entry page needs, not the emoji table, the crypto module, its WebAssembly or source maps.

import { readFileSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import type { Plugin } from "vite";

const FIXED = [
  "/",
  "/index.html",
  "/favicon.svg",
  "/manifest.webmanifest",
  "/icons/icon-192.png",
  "/icons/icon-512.png",
  "/icons/maskable-512.png",
  "/icons/apple-touch-icon.png",
];

interface OutputChunk {
  type: "chunk";
  fileName: string;
  isEntry: boolean;
  name: string;
  facadeModuleId?: string | null;
}

interface OutputAsset {
  type: "asset";
  fileName: string;
}

/**
 * The built files the worker keeps: the entry, the runtime, the chat module (the Matrix library), the CSS and the
 * page's own workers.
 */
export function shellPaths(bundle: Record<string, OutputChunk | OutputAsset>): string[] {
  const kept: string[] = [];
  for (const file of Object.values(bundle)) {
    if (file.fileName.endsWith(".map")) continue;
    const keep =
      file.type === "chunk"
        ? file.isEntry || file.name.includes("runtime") || /[\\/]src[\\/]chat[\\/]index\.ts$/.test(file.facadeModuleId ?? "")
        : // The stylesheet, and the workers the page starts (a bundled worker is an asset of the page's build).
          file.fileName.endsWith(".css") || file.fileName.endsWith(".js");
    if (keep) kept.push(`/${file.fileName}`);
  }
  return [...FIXED, ...kept.sort()];
}

export function serviceWorker(now: () => number = Date.now): Plugin {
  let outDir = "dist";
  return {
    name: "ambrel-service-worker",
    apply: "build",
    configResolved(config) {
      outDir = resolve(config.root, config.build.outDir);
    },
    writeBundle(_options, bundle) {
      const file = join(outDir, "sw.js");
      const version = now().toString(36).padStart(8, "0");
      const shell = shellPaths(bundle as unknown as Record<string, OutputChunk | OutputAsset>);
      const text = readFileSync(file, "utf8")
        .replace(/^const VERSION = .*;$/m, `const VERSION = ${JSON.stringify(version)};`)
        .replace(/^const SHELL = .*;$/m, `const SHELL = ${JSON.stringify(shell)};`);
      writeFileSync(file, text);
    },
  };
}
