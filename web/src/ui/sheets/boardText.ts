// The leaderboard's wording: captions, notes, row labels and entry delays, from a board and its tabs.

import type { BoardEntry, BoardPeriod, BoardResponse, BoardScope } from "@ambrel/protocol";
import { Fmt } from "../../game";

export const SCOPES: ReadonlyArray<{ id: BoardScope; label: string }> = [
  { id: "friends", label: "Friends" },
  { id: "global", label: "Global" },
];

export const PERIODS: ReadonlyArray<{ id: BoardPeriod; label: string }> = [
  { id: "day", label: "Today" },
  { id: "week", label: "This week" },
];

export function periodCaption(period: BoardPeriod): string {
  return period === "day" ? "Tokens in the last 24 hours" : "Tokens in the last 7 days";
}

/** The caption's right side; null while no board is shown or nobody is ranked. */
export function rankCaption(board: BoardResponse | null, locale?: string): string | null {
  if (!board || !(board.total > 0)) return null;
  const total = board.total.toLocaleString(locale);
  return board.me.rank != null ? `You're #${board.me.rank} of ${total}` : `${total} ranked`;
}

/** What a board without entries says; `invite` asks for the invite-link pill. */
export function emptyNote(period: BoardPeriod, scope: BoardScope, hasFriends: boolean): { text: string; invite: boolean } {
  if (scope === "friends" && !hasFriends) return { text: "Just you so far. Invite a friend to race them.", invite: true };
  return { text: period === "day" ? "No tokens yet in the last 24 hours." : "No tokens yet this week.", invite: false };
}

/** Seconds before the row at `index` enters, as the custom property wants it. */
export function entryDelay(index: number): string {
  return `${(0.06 + 0.025 * Math.min(index, 12)).toFixed(3)}s`;
}

/** A friend's entry with an id opens that friend's chat; strangers and your own row do not. */
export function opensChat(entry: BoardEntry): boolean {
  return entry.friend === true && entry.me !== true && !!entry.id;
}

export function entryLabel(entry: BoardEntry): string {
  const name = entry.me ? "You" : entry.name;
  const base = `#${entry.rank} ${name}, ${Fmt.score(entry.tokens)} tokens`;
  return opensChat(entry) ? `${base}. Open chat` : base;
}

/** The colour of an entry's tokens: gold for first place, hot while burning, plain text for you. */
export function tokensColor(entry: BoardEntry): string {
  if (entry.rank === 1) return "var(--ks-gold)";
  if (entry.burning) return "var(--ks-hot)";
  if (entry.me) return "var(--ks-text)";
  return "var(--ks-secondary)";
}

/** The foot's line; `settingsLink` adds the link to Settings after it. */
export function footNote(board: BoardResponse | null, scope: BoardScope): { text: string; settingsLink: boolean } | null {
  if (scope === "global") {
    if (board?.me.hidden) return { text: "You're hidden from the global board.", settingsLink: true };
    return { text: "Everyone on Ambrel, by first name and initial. Turn it off in Settings › Privacy.", settingsLink: false };
  }
  if (board && board.me.rank == null && board.entries.length > 0)
    return { text: "You'll show up once your agents burn some tokens.", settingsLink: false };
  return null;
}
