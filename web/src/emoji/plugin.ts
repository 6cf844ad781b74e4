// The build step that turns the pinned emojibase-data into the module "virtual:emoji-table".

import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import type { Plugin } from "vite";
import { generateEmojiTable } from "./generate.ts";

const ID = "virtual:emoji-table";
const RESOLVED = "\0" + ID;

/** The table text from the installed data set (English, GitHub shortcodes). */
export function emojiTableText(): string {
  const require = createRequire(import.meta.url);
  const read = (path: string) => JSON.parse(readFileSync(require.resolve(`emojibase-data/${path}`), "utf8"));
  return generateEmojiTable(read("en/data.json"), read("en/shortcodes/github.json"));
}

export function emojiTable(): Plugin {
  let text: string | null = null;
  return {
    name: "ambrel-emoji-table",
    resolveId: (id) => (id === ID ? RESOLVED : null),
    load(id) {
      if (id !== RESOLVED) return null;
      text ??= emojiTableText();
      return `export const EMOJI_DATA = ${JSON.stringify(text)};\n`;
    },
  };
}
