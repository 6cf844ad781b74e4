// Emoji search: every query word scored against shortcodes, name words and keywords, best first.

import type { Emoji } from "./table";

/** Fewest units left over when some of `texts` begins with `word`, or -1 when none does. */
function fewestLeft(texts: readonly string[], word: string): number {
  let best = -1;
  for (const text of texts) {
    if (text.length > word.length && text.startsWith(word)) {
      const left = text.length - word.length;
      if (best < 0 || left < best) best = left;
    }
  }
  return best;
}

const NAME_BREAK = /[^\p{L}\p{N}]+/u;

function nameWords(name: string): string[] {
  return name.split(NAME_BREAK).filter(Boolean);
}

export function scoreWord(emoji: Emoji, word: string, names = nameWords(emoji.name)): number {
  if (emoji.codes.includes(word)) return 100;
  let left = fewestLeft(emoji.codes, word);
  if (left >= 0) return 75 - Math.min(left, 15);
  if (names.includes(word)) return 50;
  left = fewestLeft(names, word);
  if (left >= 0) return 40 - Math.min(left, 10);
  if (emoji.tags.includes(word)) return 25;
  left = fewestLeft(emoji.tags, word);
  if (left >= 0) return 20 - Math.min(left, 10);
  if (emoji.name.includes(word) || emoji.codes.some((code) => code.includes(word))) return 5;
  return 0;
}

/** The query's words: lower case, one leading and one trailing colon dropped. */
export function queryWords(query: string): string[] {
  let q = query.toLowerCase().trim();
  if (q.startsWith(":")) q = q.slice(1);
  if (q.endsWith(":")) q = q.slice(0, -1);
  return q.split(/\s+/).filter(Boolean);
}

export interface ScoredEmoji {
  emoji: Emoji;
  score: number;
}

/** Every emoji that all words match, with its summed score, best first; ties keep table order. */
export function scoreEmoji(list: readonly Emoji[], query: string): ScoredEmoji[] {
  const words = queryWords(query);
  if (words.length === 0) return [];
  const found: ScoredEmoji[] = [];
  for (const emoji of list) {
    const names = nameWords(emoji.name);
    let score = 0;
    for (const word of words) {
      const s = scoreWord(emoji, word, names);
      if (s === 0) {
        score = 0;
        break;
      }
      score += s;
    }
    if (score > 0) found.push({ emoji, score });
  }
  // Array sort is stable, so equal scores stay in table order.
  return found.sort((a, b) => b.score - a.score);
}

export function searchEmoji(list: readonly Emoji[], query: string, limit = Infinity): Emoji[] {
  return scoreEmoji(list, query)
    .slice(0, limit)
    .map((found) => found.emoji);
}
