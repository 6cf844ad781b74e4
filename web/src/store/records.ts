// Server records and frames into the store's forms: bucket maps, statuses and friends.

import type { Buckets, FriendLive, Status } from "@ambrel/protocol";
import type { BucketMap } from "../game";
import type { Friend } from "./types";

export const NO_BUCKETS: BucketMap = new Map();

function isPair(entry: unknown): entry is [unknown, unknown] {
  return Array.isArray(entry) && entry.length === 2;
}

/** A bucket map from a list: pairs of finite numbers with a count above 0; a later pair for a bucket wins. */
export function bucketsFrom(list: Buckets | null | undefined): BucketMap {
  const map = new Map<number, number>();
  if (!Array.isArray(list)) return map;
  for (const entry of list as unknown[]) {
    if (!isPair(entry)) continue;
    const [bucket, tokens] = entry;
    if (typeof bucket !== "number" || typeof tokens !== "number") continue;
    if (!Number.isFinite(bucket) || !Number.isFinite(tokens) || tokens <= 0) continue;
    map.set(bucket, tokens);
  }
  return map;
}

/**
 * A changed bucket map: a count above 0 sets its bucket and anything else removes it; with `full` the
 * list replaces the whole map.
 */
export function applyBuckets(previous: BucketMap, list: Buckets | null | undefined, full: boolean): Map<number, number> {
  const map = full ? new Map<number, number>() : new Map(previous);
  if (!Array.isArray(list)) return map;
  for (const entry of list as unknown[]) {
    if (!isPair(entry)) continue;
    const [bucket, tokens] = entry;
    if (typeof bucket !== "number" || !Number.isFinite(bucket)) continue;
    if (typeof tokens === "number" && tokens > 0) map.set(bucket, tokens);
    else map.delete(bucket);
  }
  return map;
}

/** Only the five status fields of a record or frame. */
export function statusOf(source: Status): Status {
  const status: Status = { state: source.state, outPerMin: source.outPerMin };
  if (source.tool !== undefined) status.tool = source.tool;
  if (source.model !== undefined) status.model = source.model;
  if (source.surface !== undefined) status.surface = source.surface;
  return status;
}

export function friendFrom(record: FriendLive): Friend {
  const friend: Friend = {
    id: record.id,
    displayName: record.displayName,
    matrixUserId: record.matrixUserId,
    roomId: record.roomId ?? null,
    statusMessage: record.statusMessage ?? "",
    statusEmoji: record.statusEmoji ?? "",
    away: record.away === true,
    quiet: record.quiet === true,
    status: statusOf(record),
    buckets: bucketsFrom(record.buckets),
  };
  if (record.dl !== undefined && record.dl !== null && record.dl !== 0) friend.delivered = record.dl;
  return friend;
}
