// Whether a message is only one to three emoji, drawn big without a bubble.

const REGIONAL = /^\p{Regional_Indicator}{2}$/u;
const KEYCAP = /^[0-9#*]\uFE0F?\u20E3$/u;
const PICTOGRAPH = /\p{Extended_Pictographic}/u;
const EMOJI_SIGNAL = /\p{Emoji_Presentation}|\uFE0F|\p{Emoji_Modifier}|\u200D/u;

export function isEmojiGrapheme(grapheme: string): boolean {
  if (REGIONAL.test(grapheme) || KEYCAP.test(grapheme)) return true;
  return PICTOGRAPH.test(grapheme) && EMOJI_SIGNAL.test(grapheme);
}

/** 1, 2 or 3 when the text is only that many emoji (blanks allowed), else 0. */
export function bigEmoji(text: string): number {
  const trimmed = text.trim();
  if (trimmed === "" || trimmed.length > 64 || typeof Intl.Segmenter !== "function") return 0;
  let count = 0;
  for (const { segment } of new Intl.Segmenter(undefined, { granularity: "grapheme" }).segment(trimmed)) {
    if (segment.trim() === "") continue;
    if (!isEmojiGrapheme(segment) || ++count > 3) return 0;
  }
  return count;
}
