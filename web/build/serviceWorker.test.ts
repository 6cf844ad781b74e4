import { describe, expect, it } from "vitest";
import { shellPaths } from "./serviceWorker";

const chunk = (fileName: string, name: string, facadeModuleId: string | null = null, isEntry = false) =>
  ({ type: "chunk", fileName, name, facadeModuleId, isEntry }) as const;
const asset = (fileName: string) => ({ type: "asset", fileName }) as const;

describe("the service worker's kept files", () => {
  it("keeps the page's fixed files, the entry, the runtime, the chat module, the stylesheet and the page's workers, and nothing else", () => {
    const bundle = Object.fromEntries(
      [
        chunk("assets/index-a1.js", "index", "/web/index.html", true),
        chunk("assets/rolldown-runtime-b2.js", "rolldown-runtime"),
        chunk("assets/chat-c3.js", "chat", "/web/src/chat/index.ts"),
        chunk("assets/emojiData-d4.js", "emojiData", "/web/src/emojiData.ts"),
        chunk("assets/rust-crypto-e5.js", "rust-crypto", "/node_modules/matrix-js-sdk/lib/rust-crypto/index.js"),
        asset("assets/matrix_sdk_crypto_wasm_bg-f6.wasm"),
        asset("assets/index-a1.js.map"),
        asset("assets/index-g7.css"),
        asset("assets/field-h8.js"),
      ].map((f) => [f.fileName, f]),
    );
    expect(shellPaths(bundle)).toEqual([
      "/",
      "/index.html",
      "/favicon.svg",
      "/manifest.webmanifest",
      "/icons/icon-192.png",
      "/icons/icon-512.png",
      "/icons/maskable-512.png",
      "/icons/apple-touch-icon.png",
      "/assets/chat-c3.js",
      "/assets/field-h8.js",
      "/assets/index-a1.js",
      "/assets/index-g7.css",
      "/assets/rolldown-runtime-b2.js",
    ]);
  });
});
