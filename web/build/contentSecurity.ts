// The page's Content-Security-Policy, written into index.html at build time: its own scripts and the crypto
// engine's WebAssembly, the server's and the homeserver's origins, blob and data pictures, nothing inline. A
// build for servers on this machine allows any of its ports there: local runs and tests put them on free ports.

import type { Plugin } from "vite";

/** Where a build without addresses looks: the stand-ins on this machine. */
const LOCAL_SERVER = "http://127.0.0.1:8787";
const LOCAL_HOMESERVER = "http://127.0.0.1:8008";

const LOOPBACK_HOSTS = new Set(["127.0.0.1", "localhost", "[::1]"]);

/** An address's origin, and its WebSocket twin when `live`; on a loopback host, with any port. */
function origins(url: string, live: boolean): string[] {
  const { origin, protocol, hostname, host } = new URL(url);
  const authority = LOOPBACK_HOSTS.has(hostname) ? `${hostname}:*` : host;
  const web = LOOPBACK_HOSTS.has(hostname) ? `${protocol}//${authority}` : origin;
  return live ? [web, `${protocol === "https:" ? "wss:" : "ws:"}//${authority}`] : [web];
}

export function contentSecurityPolicy(serverUrl: string, homeserverUrl: string): string {
  const connect = ["'self'", ...origins(serverUrl, true), ...origins(homeserverUrl, false)];
  return [
    "default-src 'self'",
    "script-src 'self' 'wasm-unsafe-eval'",
    "style-src 'self'",
    `connect-src ${[...new Set(connect)].join(" ")}`,
    "img-src 'self' blob: data:",
    "media-src 'self' blob:",
    "worker-src 'self'",
    "object-src 'none'",
    "base-uri 'self'",
    "form-action 'self'",
  ].join("; ");
}

export function contentSecurity(): Plugin {
  let policy = "";
  return {
    name: "ambrel-content-security",
    apply: "build",
    configResolved(config) {
      const env = config.env as Record<string, string | undefined>;
      policy = contentSecurityPolicy(env.VITE_KSD_URL || LOCAL_SERVER, env.VITE_HOMESERVER_URL || LOCAL_HOMESERVER);
    },
    transformIndexHtml() {
      return [{ tag: "meta", attrs: { "http-equiv": "Content-Security-Policy", content: policy }, injectTo: "head-prepend" }];
    },
  };
}
