// Recent emoji and the skin tone, kept in page storage; storage that fails counts as absent.

export const RECENT_MAX = 24;
const RECENT_KEY = "kestrune.emoji.recent";
const TONE_KEY = "kestrune.emoji.tone";

function read(key: string): string | null {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function write(key: string, value: string): void {
  try {
    globalThis.localStorage?.setItem(key, value);
  } catch {
    // Blocked or full: the choice lasts the visit.
  }
}

export function loadRecent(): string[] {
  try {
    const parsed: unknown = JSON.parse(read(RECENT_KEY) ?? "[]");
    if (!Array.isArray(parsed)) return [];
    return parsed.filter((item): item is string => typeof item === "string").slice(0, RECENT_MAX);
  } catch {
    return [];
  }
}

/** The emoji first, its other occurrence removed, at most `RECENT_MAX`. */
export function pushRecent(list: readonly string[], emoji: string): string[] {
  return [emoji, ...list.filter((item) => item !== emoji)].slice(0, RECENT_MAX);
}

export function saveRecent(list: readonly string[]): void {
  write(RECENT_KEY, JSON.stringify(list));
}

export function loadTone(): number {
  const text = read(TONE_KEY);
  if (text === null || !/^[0-5]$/.test(text.trim())) return 0;
  return Number(text.trim());
}

export function saveTone(tone: number): void {
  write(TONE_KEY, String(tone));
}
