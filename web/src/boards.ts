// The leaderboard section: its state, which board is computed here and which is fetched, and the user's row.

import type { BoardEntry, BoardPeriod, BoardResponse, BoardScope } from "@ambrel/protocol";
import type { Derived, State } from "./store/types";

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

/** Friends · Today is shown and this device knows your own score: the board is computed here, not fetched. */
export function isLive(s: State, d: Derived): boolean {
  return s.board.scope === "friends" && s.board.period === "day" && d.selfKnown;
}

/** Friends · Today from the standings: everyone with a score, ranked by place (no shared ranks). */
export function liveFriendsToday(s: State, d: Derived): BoardResponse {
  const entries: BoardEntry[] = d.board
    .filter((entry) => entry.score > 0)
    .map((entry, index) => {
      const rank = index + 1;
      const row: BoardEntry =
        entry.id === "me"
          ? { id: s.me?.id ?? entry.id, name: s.me?.displayName ?? "You", tokens: entry.score, rank, me: true }
          : { id: entry.id, name: entry.name, tokens: entry.score, rank, friend: true };
      if (entry.burning) row.burning = true;
      return row;
    });
  const mine = entries.find((entry) => entry.me);
  return {
    period: "day",
    scope: "friends",
    entries,
    me: { rank: mine?.rank ?? null, tokens: d.myScore },
    total: entries.length,
  };
}

/** The board to show: the live one, else the server's answer for the shown tabs, else null until it comes. */
export function shownBoard(s: State, d: Derived): BoardResponse | null {
  if (isLive(s, d)) return liveFriendsToday(s, d);
  return s.board.data[boardKey(s.board.period, s.board.scope)] ?? null;
}

/** Your rank is known but you are not among the entries shown: your row goes under them. */
export function meBelow(board: BoardResponse): boolean {
  return board.me.rank !== null && !board.entries.some((entry) => entry.me === true);
}
