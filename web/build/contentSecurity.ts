// The page's Content-Security-Policy, written into index.html at build time: its own scripts and the crypto
// engine's WebAssembly, the server's and the homeserver's origins, blob and data pictures, nothing inline.

import type { Plugin } from "vite";

/** Where a build without addresses looks: the stand-ins on this machine. */
const LOCAL_SERVER = "http://127.0.0.1:8787";
const LOCAL_HOMESERVER = "http://127.0.0.1:8008";

/** An address's origin, and its WebSocket twin for the live channel. */
function origins(url: string): string[] {
  const { origin, protocol, host } = new URL(url);
  return [origin, `${protocol === "https:" ? "wss:" : "ws:"}//${host}`];
}

export function contentSecurityPolicy(serverUrl: string, homeserverUrl: string): string {
  const connect = ["'self'", ...origins(serverUrl), new URL(homeserverUrl).origin];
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
