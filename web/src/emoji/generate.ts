// Turns the emojibase data set into the emoji table text: one tab-separated line per emoji, in table order.

/** One emoji of the data set, as far as the table reads it. */
export interface SourceEmoji {
  label: string;
  hexcode: string;
  group?: number;
  order?: number;
  version: number;
  tags?: string[];
  skins?: { version: number }[];
}

/** Shortcodes of one preset: hexcode to one code or several. */
export type SourceShortcodes = Record<string, string | string[]>;

/** The newest Emoji version the table holds. */
export const NEWEST_VERSION = 15;

/** The data set's groups to the picker's sections; smileys and people join, components are left out. */
const SECTION_OF_GROUP: Record<number, number> = { 0: 0, 1: 0, 3: 1, 4: 2, 5: 3, 6: 4, 7: 5, 8: 6, 9: 7 };

const VS16 = 0xfe0f;
const EMOJI = /\p{Emoji}/u;
const EMOJI_PRESENTATION = /\p{Emoji_Presentation}/u;

/**
 * The fully qualified form of a code point sequence: every emoji character without default emoji
 * presentation takes U+FE0F, unless a skin-tone modifier or U+FE0F already follows it.
 */
export function fullyQualified(hexcode: string): string {
  const points = hexcode
    .split("-")
    .map((hex) => parseInt(hex, 16))
    .filter((cp) => cp !== VS16);
  const out: number[] = [];
  points.forEach((cp, i) => {
    out.push(cp);
    const char = String.fromCodePoint(cp);
    const next = points[i + 1];
    const modified = next !== undefined && next >= 0x1f3fb && next <= 0x1f3ff;
    if (EMOJI.test(char) && !EMOJI_PRESENTATION.test(char) && !modified) out.push(VS16);
  });
  return String.fromCodePoint(...out);
}

function codesOf(preset: SourceShortcodes, hexcode: string): string[] {
  const codes = preset[hexcode];
  if (codes === undefined) return [];
  return (Array.isArray(codes) ? codes : [codes]).map((code) => code.toLowerCase());
}

/** A field holds no tabs or line feeds. */
function field(text: string): string {
  return text.replace(/[\t\n\r]+/g, " ");
}

/** The table text: emoji up to `NEWEST_VERSION` that have a section and a shortcode, by section then order. */
export function generateEmojiTable(data: readonly SourceEmoji[], shortcodes: SourceShortcodes): string {
  const rows = data
    .filter((e) => e.group !== undefined && e.group in SECTION_OF_GROUP && e.version <= NEWEST_VERSION)
    .map((e) => ({ e, section: SECTION_OF_GROUP[e.group!]!, codes: codesOf(shortcodes, e.hexcode) }))
    .filter((row) => row.codes.length > 0)
    .sort((a, b) => a.section - b.section || (a.e.order ?? 0) - (b.e.order ?? 0));
  const taken = new Set<string>();
  const lines: string[] = [];
  for (const { e, section, codes } of rows) {
    const own = codes.filter((code) => !taken.has(code));
    if (own.length === 0) continue;
    own.forEach((code) => taken.add(code));
    // Toned forms newer than the table's Emoji version are not offered either.
    const skin = (e.skins ?? []).some((toned) => toned.version <= NEWEST_VERSION) ? "1" : "0";
    lines.push(
      [
        fullyQualified(e.hexcode),
        String(section),
        skin,
        field(e.label.toLowerCase()),
        own.join(" "),
        field((e.tags ?? []).join(" ")),
      ].join("\t"),
    );
  }
  return lines.join("\n");
}
