// The real page against the stand-ins: a static server for the build, the stand-ins allowing its origin, the build.

import { createReadStream, mkdtempSync, rmSync, statSync, writeFileSync } from "node:fs";
import { createServer, type Server } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { startStandIns, type StandIns } from "../src/test/standIns";

const thisWeb = fileURLToPath(new URL("..", import.meta.url));

/** The stand-ins' registration token, for a test that registers Matrix accounts of its own. */
export const REGISTRATION_TOKEN = "e2e-registration-token";

const TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".css": "text/css",
  ".wasm": "application/wasm",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".json": "application/json",
  ".webmanifest": "application/manifest+json",
};

export interface AppServer {
  /** The page's origin with a trailing slash. */
  url: string;
  /** The built files. */
  dist: string;
  standIns: StandIns;
  close(): Promise<void>;
}

/** Serves a folder; a path with no file of its own gets the page, as a web server for the app does. */
function serveFolder(root: string): Promise<Server> {
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname));
    let file = join(root, path);
    if (!file.startsWith(root) || !statSync(file, { throwIfNoEntry: false })?.isFile()) file = join(root, "index.html");
    res.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" });
    createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

/** Builds the page of `web` (this checkout's by default, or another one's to compare) and serves it. */
export async function startAppServer(web: string = thisWeb): Promise<AppServer> {
  const work = mkdtempSync(join(tmpdir(), "ambrel-app-"));
  const dist = join(work, "dist");
  const server = await serveFolder(dist);
  const address = server.address();
  if (!address || typeof address === "string") throw new Error("the page's server has no port");
  const origin = `http://127.0.0.1:${address.port}`;
  const standIns = await startStandIns(REGISTRATION_TOKEN, { webOrigins: [origin] });
  try {
    // The build's settings come from an env file of its own, so nothing of this machine's leaks in.
    writeFileSync(
      join(work, ".env"),
      `VITE_KSD_URL=${standIns.ksd.url}\nVITE_HOMESERVER_URL=${standIns.hs.url}\nVITE_DEV_LOGIN=1\n`,
    );
    // The test runner's NODE_ENV would make a development build; the page is tested as shipped.
    const nodeEnv = process.env.NODE_ENV;
    process.env.NODE_ENV = "production";
    await build({
      root: web,
      envDir: work,
      configFile: join(web, "vite.config.ts"),
      cacheDir: join(work, "cache"),
      logLevel: "error",
      build: { outDir: dist, emptyOutDir: true, reportCompressedSize: false },
    }).finally(() => {
      process.env.NODE_ENV = nodeEnv;
    });
  } catch (error) {
    await standIns.close();
    server.close();
    rmSync(work, { recursive: true, force: true });
    throw error;
  }
  return {
    url: `${origin}/`,
    dist,
    standIns,
    async close() {
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
      await standIns.close();
      rmSync(work, { recursive: true, force: true });
    },
  };
}
