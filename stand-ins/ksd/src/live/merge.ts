// How a person's devices add up: one merged status, score buckets summed per bucket, and the
// changes a device's score frame makes.

import { WINDOW_BUCKETS, bucketOf } from "@ambrel/protocol";
import type { Activity, Buckets, Status } from "@ambrel/protocol";

/** How long the server keeps buckets: the week board's seven days. */
export const KEEP_BUCKETS = 7 * WINDOW_BUCKETS;

const RANK: Record<Activity, number> = { offline: 0, idle: 1, online: 2, vibing: 3, burning: 4 };

export const OFFLINE: Status = { state: "offline", outPerMin: 0 };

/**
 * One status from the statuses of a person's present devices: the liveliest state wins and brings its
 * tool, model and surface (ties: the higher rate); the rate is the sum over the devices that burn.
 */
export function mergeStatus(statuses: Status[]): Status {
  let lead: Status | undefined;
  let rate = 0;
  for (const s of statuses) {
    if (s.state === "burning") rate += s.outPerMin;
    if (!lead || RANK[s.state] > RANK[lead.state] || (RANK[s.state] === RANK[lead.state] && s.outPerMin > lead.outPerMin)) {
      lead = s;
    }
  }
  if (!lead) return OFFLINE;
  return withFields({ state: lead.state, outPerMin: lead.state === "burning" ? rate : 0 }, lead);
}

/** Away shows a person idle at most, with nothing about what they are using. */
export function capAway(status: Status, away: boolean): Status {
  if (!away || RANK[status.state] <= RANK.idle) return status;
  return { state: "idle", outPerMin: 0 };
}

/** Same state and the same tool, model and surface (the rate aside). */
export function sameActivity(a: Status, b: Status): boolean {
  return a.state === b.state && a.tool === b.tool && a.model === b.model && a.surface === b.surface;
}

/** A copy with only the five status fields. */
export function statusFields(s: Status): Status {
  return withFields({ state: s.state, outPerMin: s.outPerMin }, s);
}

function withFields(base: Status, from: Status): Status {
  if (from.tool !== undefined) base.tool = from.tool;
  if (from.model !== undefined) base.model = from.model;
  if (from.surface !== undefined) base.surface = from.surface;
  return base;
}

/** The buckets of the rolling 24 hours at `now`: the current one and the 143 before it. */
export function dayWindow(now: number): { from: number; to: number } {
  const to = bucketOf(now);
  return { from: to - WINDOW_BUCKETS + 1, to };
}

/** The bucket-by-bucket sum of several maps within [from, to], ascending, without zeros. */
export function sumBuckets(maps: Iterable<Map<number, number>>, from: number, to: number): Buckets {
  const sum = new Map<number, number>();
  for (const map of maps) {
    for (const [bucket, tokens] of map) {
      if (bucket >= from && bucket <= to && tokens > 0) sum.set(bucket, (sum.get(bucket) ?? 0) + tokens);
    }
  }
  return [...sum].sort((p, q) => p[0] - q[0]);
}

export function totalTokens(maps: Iterable<Map<number, number>>, from: number, to: number): number {
  return sumBuckets(maps, from, to).reduce((n, [, tokens]) => n + tokens, 0);
}

/**
 * Applies a device's score frame to its map. With `full`, the pairs replace the device's 24-hour
 * window (older buckets stay for the week board); otherwise each pair sets a bucket and 0 removes
 * it. Returns the buckets that changed with their new values (0 for removed), ascending.
 */
export function applyScore(map: Map<number, number>, pairs: Buckets, full: boolean, now: number): Buckets {
  const current = bucketOf(now);
  const oldest = current - KEEP_BUCKETS;
  const next = new Map<number, number>();
  // Buckets from before the week or after the next ten minutes (a clock a little ahead) are left out.
  for (const [bucket, tokens] of pairs) if (bucket > oldest && bucket <= current + 1) next.set(bucket, tokens);
  if (full) {
    const { from } = dayWindow(now);
    for (const bucket of map.keys()) if (bucket >= from && !next.has(bucket)) next.set(bucket, 0);
  }
  const changed: Buckets = [];
  for (const [bucket, tokens] of [...next].sort((p, q) => p[0] - q[0])) {
    if ((map.get(bucket) ?? 0) === tokens) continue;
    if (tokens === 0) map.delete(bucket);
    else map.set(bucket, tokens);
    changed.push([bucket, tokens]);
  }
  for (const bucket of map.keys()) if (bucket <= oldest) map.delete(bucket);
  return changed;
}
