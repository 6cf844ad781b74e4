// The standings: today (rolling 24 hours) and the week, among friends and among everyone on the
// public leaderboard. Ties share a rank; strangers appear by first name and initial only.

import { WINDOW_BUCKETS, bucketOf } from "@ambrel/protocol";
import type { BoardEntry, BoardPeriod, BoardResponse, BoardScope } from "@ambrel/protocol";
import type { Context } from "./context";
import type { Account } from "./model/accounts";
import type { Router } from "./http/router";
import { queryChoice } from "@ambrel/protocol";
import { signedIn } from "./auth/signed-in";
import { totalTokens } from "./live/merge";

export const GLOBAL_TOP = 50;

/** "Ada Lovelace" is "Ada L."; a single name stays as it is. */
export function firstNameAndInitial(displayName: string): string {
  const words = displayName.trim().split(/\s+/).filter(Boolean);
  if (words.length < 2) return words[0] ?? "";
  return `${words[0]} ${[...words[words.length - 1]!][0]!.toUpperCase()}.`;
}

export function leaderboard(ctx: Context, viewer: Account, period: BoardPeriod, scope: BoardScope): BoardResponse {
  const to = bucketOf(ctx.now());
  const from = to - (period === "day" ? WINDOW_BUCKETS : 7 * WINDOW_BUCKETS) + 1;
  const tokensOf = (a: Account) =>
    totalTokens(
      [...a.devices.values()].map((d) => d.buckets),
      from,
      to,
    );
  const friends = new Set(ctx.graph.friendsOf(viewer.id));
  const people =
    scope === "friends"
      ? [viewer, ...[...friends].map((id) => ctx.accounts.get(id)).filter((a): a is Account => a !== undefined)]
      : [...ctx.accounts.all()].filter((a) => a.onLeaderboard);
  const ranked = people
    .map((account) => ({ account, tokens: tokensOf(account) }))
    .filter((p) => p.tokens > 0)
    .sort(
      (p, q) =>
        q.tokens - p.tokens ||
        p.account.displayName.localeCompare(q.account.displayName) ||
        (p.account.id < q.account.id ? -1 : 1),
    );

  // Ties share a rank: the next person after two at rank 1 is rank 3.
  const ranks: number[] = [];
  ranked.forEach((p, i) => ranks.push(i > 0 && ranked[i - 1]!.tokens === p.tokens ? ranks[i - 1]! : i + 1));
  const mine = ranked.findIndex((p) => p.account === viewer);
  const myRank = mine >= 0 ? ranks[mine]! : null;
  const shown = scope === "global" ? ranked.slice(0, GLOBAL_TOP) : ranked;
  const entries = shown.map((p, i) => entryOf(ctx, viewer, friends, p.account, p.tokens, ranks[i]!));
  const me: BoardResponse["me"] = { rank: myRank, tokens: tokensOf(viewer) };
  if (scope === "global" && !viewer.onLeaderboard) me.hidden = true;
  return { period, scope, entries, me, total: ranked.length };
}

function entryOf(ctx: Context, viewer: Account, friends: Set<string>, a: Account, tokens: number, rank: number): BoardEntry {
  const entry: BoardEntry =
    a === viewer
      ? { id: a.id, name: a.displayName, tokens, rank, me: true }
      : friends.has(a.id)
        ? { id: a.id, name: a.displayName, tokens, rank, friend: true }
        : { name: firstNameAndInitial(a.displayName), tokens, rank };
  if (ctx.presence.publicStatus(a).state === "burning") entry.burning = true;
  return entry;
}

export function boardRoutes(router: Router, ctx: Context): void {
  router.add("GET", "/v1/leaderboard", (req) => {
    const { account } = signedIn(ctx, req);
    const period = queryChoice(req.url, "period", ["day", "week"] as const);
    const scope = queryChoice(req.url, "scope", ["friends", "global"] as const);
    return { json: leaderboard(ctx, account, period, scope) };
  });
}
