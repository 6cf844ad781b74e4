// Burn verbs and the burn line: which verb a run of tokens gets, when it began and when it last burned.
import { BUCKET_SECONDS, bucketOf, WINDOW_BUCKETS } from "@ambrel/protocol";
import type { BucketMap } from "./game";

/** Picked by index, so the order is part of what every client agrees on. */
export const VERBS = [
  "Bimbling",
  "Kerfuffling",
  "Gubbinsing",
  "Galumphing",
  "Fandangling",
  "Flapdoodling",
  "Wombling",
  "Squonking",
  "Splodging",
  "Zoozling",
  "Fizzwangling",
  "Snickersnacking",
  "Cattywampusing",
  "Doodahing",
  "Jabberwocking",
  "Wigwagging",
  "Blethering",
  "Brouhahaing",
  "Plinkering",
  "Higgledy-piggledying",
  "Hornswoggling",
] as const;

export type Verb = (typeof VERBS)[number];

const FNV_OFFSET_BASIS = 0x811c9dc5;
const FNV_PRIME = 0x01000193;

/** 32-bit FNV-1a over a sequence of byte or code-unit values; unsigned. */
export function fnv1aOfUnits(units: Iterable<number>): number {
  let hash = FNV_OFFSET_BASIS;
  for (const unit of units) hash = Math.imul(hash ^ unit, FNV_PRIME) >>> 0;
  return hash;
}

/** 32-bit FNV-1a over the text's UTF-8 bytes. */
export function fnv1a(text: string): number {
  return fnv1aOfUnits(new TextEncoder().encode(text));
}

function holdsTokens(buckets: BucketMap, bucket: number): boolean {
  return (buckets.get(bucket) ?? 0) > 0;
}

/**
 * The bucket in which the current run of tokens began: walking back from now through buckets with tokens,
 * across gaps of one empty bucket, no further than the 24-hour window.
 */
export function runStart(buckets: BucketMap, now: number): number {
  const n = bucketOf(now);
  if (!holdsTokens(buckets, n) && !holdsTokens(buckets, n - 1)) return n;
  let start = holdsTokens(buckets, n) ? n : n - 1;
  const floor = n - WINDOW_BUCKETS;
  while (start > floor) {
    if (holdsTokens(buckets, start - 1)) start -= 1;
    else if (holdsTokens(buckets, start - 2)) start -= 2;
    else break;
  }
  return start;
}

/** The same verb for everyone who holds the same buckets; it changes only when a new run starts. */
export function verbFor(id: string, buckets: BucketMap, now: number): Verb {
  return VERBS[fnv1a(`${id}:${runStart(buckets, now)}`) % VERBS.length];
}

/** The end of the newest bucket with tokens in the 24-hour window, capped at now. */
export function lastBurnAt(buckets: BucketMap, now: number): number | null {
  const n = bucketOf(now);
  let newest: number | null = null;
  for (const [bucket, tokens] of buckets) {
    if (tokens > 0 && bucket > n - WINDOW_BUCKETS && bucket <= n && (newest === null || bucket > newest)) {
      newest = bucket;
    }
  }
  return newest === null ? null : Math.min((newest + 1) * BUCKET_SECONDS * 1000, now);
}

/** "Fandangling in Claude Code · 3.1k/min" and "Fandangling · 3.1k/min"; empty parts are left out. */
export function burnLine(
  verb: string,
  tool: string | null | undefined,
  rate: string | null | undefined,
): { full: string; short: string } {
  const withRate = (text: string) => (rate ? `${text} · ${rate}` : text);
  const short = withRate(verb);
  return { full: tool ? withRate(`${verb} in ${tool}`) : short, short };
}
