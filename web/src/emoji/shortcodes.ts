// ":shortcode" in typed text: the open one before the caret, taking a suggestion, and a closed ":code:".

import { withTone, type Emoji, type EmojiTable } from "./table";

export interface Edit {
  text: string;
  caret: number;
}

const CODE_CHAR = /[a-zA-Z0-9_+-]/;
const WORD_BEFORE_COLON = /[\p{L}\p{N}_:]/u;

/** A colon can open a shortcode at the start or after anything but a letter, a digit, "_" or ":". */
function opensAt(text: string, colon: number): boolean {
  if (text[colon] !== ":") return false;
  if (colon === 0) return true;
  // The character before may end a surrogate pair (an emoji): test the whole code point.
  const low = /[\uDC00-\uDFFF]/.test(text[colon - 1]!) && colon >= 2;
  const prev = String.fromCodePoint(text.codePointAt(low ? colon - 2 : colon - 1)!);
  return !WORD_BEFORE_COLON.test(prev);
}

/** The open shortcode running up to the caret: its colon's position and its query in lower case. */
export function shortcodeAt(text: string, caret: number): { start: number; query: string } | null {
  let i = caret;
  while (i > 0 && CODE_CHAR.test(text[i - 1]!)) i--;
  if (caret - i < 2 || !opensAt(text, i - 1)) return null;
  return { start: i - 1, query: text.slice(i, caret).toLowerCase() };
}

/** Takes a suggestion: the emoji from the colon to the caret (and a colon right after), then one blank. */
export function replaceShortcode(text: string, start: number, caret: number, emoji: string): Edit {
  let rest = text.slice(caret);
  if (rest.startsWith(":")) rest = rest.slice(1);
  if (!rest.startsWith(" ")) rest = " " + rest;
  const head = text.slice(0, start) + emoji;
  return { text: head + rest, caret: head.length + 1 };
}

/** A ":code:" just closed before the caret and known to the table, turned into its emoji. */
export function closedShortcode(text: string, caret: number, table: EmojiTable, tone: number): (Edit & { emoji: string }) | null {
  const before = text.slice(0, caret);
  const match = /:([a-zA-Z0-9_+-]+):$/.exec(before);
  if (!match || !opensAt(text, match.index)) return null;
  const found: Emoji | undefined = table.byCode.get(match[1]!.toLowerCase());
  if (!found) return null;
  const emoji = withTone(found, tone);
  return { text: text.slice(0, match.index) + emoji + text.slice(caret), caret: match.index + emoji.length, emoji };
}

/** The emoji in place of the selection, the caret after it. */
export function insertAt(text: string, start: number, end: number, emoji: string): Edit {
  return { text: text.slice(0, start) + emoji + text.slice(end), caret: start + emoji.length };
}
