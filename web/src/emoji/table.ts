// The emoji table: its rows, sections, skin tones, and the one load of the generated text.

export interface Emoji {
  /** The emoji in its default form, fully qualified. */
  e: string;
  /** Index into `CATEGORIES`. */
  cat: number;
  /** Takes a skin tone. */
  skin: boolean;
  name: string;
  /** Shortcodes without colons. */
  codes: string[];
  tags: string[];
}

export interface EmojiTable {
  list: Emoji[];
  /** Shortcode to emoji; of two rows sharing a code the first keeps it. */
  byCode: Map<string, Emoji>;
}

export const CATEGORIES: readonly { name: string; icon: string }[] = [
  { name: "Smileys & People", icon: "😀" },
  { name: "Animals & Nature", icon: "🐻" },
  { name: "Food & Drink", icon: "🍔" },
  { name: "Travel & Places", icon: "✈️" },
  { name: "Activities", icon: "⚽" },
  { name: "Objects", icon: "💡" },
  { name: "Symbols", icon: "❤️" },
  { name: "Flags", icon: "🏳️" },
];

/** What fills Recent before anything was picked, and tops it up. */
export const POPULAR: readonly string[] = [
  "😂",
  "❤️",
  "👍",
  "🔥",
  "😭",
  "🙏",
  "🎉",
  "🚀",
  "😅",
  "👀",
  "💯",
  "🤝",
  "😍",
  "🥹",
  "🤔",
  "😎",
  "🙌",
  "💀",
  "✅",
  "🫡",
];

/** Skin tones by index: 0 the default yellow, 1 to 5 the modifiers U+1F3FB to U+1F3FF. */
export const TONES: readonly { name: string; modifier: string }[] = [
  { name: "Default", modifier: "" },
  { name: "Light", modifier: "\u{1F3FB}" },
  { name: "Medium-light", modifier: "\u{1F3FC}" },
  { name: "Medium", modifier: "\u{1F3FD}" },
  { name: "Medium-dark", modifier: "\u{1F3FE}" },
  { name: "Dark", modifier: "\u{1F3FF}" },
];

const words = (text: string | undefined): string[] => (text ? text.split(" ").filter(Boolean) : []);

export function parseEmoji(text: string): EmojiTable {
  const list: Emoji[] = [];
  const byCode = new Map<string, Emoji>();
  for (const line of text.split("\n")) {
    const [e, cat, skin, name, codes, tags] = line.split("\t");
    if (!e) continue;
    const emoji: Emoji = {
      e,
      cat: Number(cat) || 0,
      skin: skin === "1",
      name: name ?? "",
      codes: words(codes),
      tags: words(tags),
    };
    list.push(emoji);
    for (const code of emoji.codes) if (!byCode.has(code)) byCode.set(code, emoji);
  }
  return { list, byCode };
}

let loading: Promise<EmojiTable> | null = null;

/** The table, fetched as its own chunk on first use and parsed once. */
export function loadEmoji(): Promise<EmojiTable> {
  loading ??= import("virtual:emoji-table").then(
    (module) => parseEmoji(module.EMOJI_DATA),
    (error: unknown) => {
      loading = null;
      throw error;
    },
  );
  return loading;
}

/** The text to insert for a tone: the modifier after the first code point, whose U+FE0F it replaces. */
export function withTone(emoji: Emoji, tone: number): string {
  const modifier = TONES[tone]?.modifier;
  if (!modifier || !emoji.skin) return emoji.e;
  const [first, ...rest] = Array.from(emoji.e);
  if (rest[0] === "\uFE0F") rest.shift();
  return first + modifier + rest.join("");
}
