// The leaderboard section's state: which tabs are shown and the server's answers kept per pair of tabs.

import type { BoardPeriod, BoardResponse, BoardScope } from "@ambrel/protocol";

export type { BoardPeriod, BoardScope };

export interface BoardState {
  period: BoardPeriod;
  scope: BoardScope;
  /** The server's answers by `boardKey`; an entry may be absent or emptied. */
  data: Readonly<Record<string, BoardResponse | undefined>>;
  /** A fetch is under way. */
  loading: boolean;
  /** The last fetch for the shown tabs failed. */
  error: boolean;
}

/** "day:friends", "week:global", ... */
export function boardKey(period: BoardPeriod, scope: BoardScope): string {
  return `${period}:${scope}`;
}

/** The section before anything was fetched, on the given tabs (Friends · Today unless told). */
export function emptyBoard(period: BoardPeriod = "day", scope: BoardScope = "friends"): BoardState {
  return { period, scope, data: {}, loading: false, error: false };
}
