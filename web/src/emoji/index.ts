// Emoji: the table (a chunk of its own, loaded on first use), search, shortcodes, big emoji, Recent and tone.

export { CATEGORIES, POPULAR, TONES, loadEmoji, parseEmoji, withTone, type Emoji, type EmojiTable } from "./table";
export { searchEmoji } from "./search";
export { closedShortcode, insertAt, replaceShortcode, shortcodeAt, type Edit } from "./shortcodes";
export { bigEmoji, isEmojiGrapheme } from "./big";
export { RECENT_MAX, loadRecent, pushRecent, saveRecent, loadTone, saveTone } from "./recent";
