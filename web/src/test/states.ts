// State records for tests of pure functions over the state: friends and your own score in the current bucket.

import type { Activity, FriendLive } from "@ambrel/protocol";
import { bucketOf } from "@ambrel/protocol";
import { memoryKV, SessionStore } from "../session";
import { friendFrom } from "../store/records";
import { initialState } from "../store/state";
import type { Friend, State } from "../store/types";
import { friendLive, T0 } from "./storeHarness";

export const NOW_BUCKET = bucketOf(T0);

/** A friend with this many tokens in the current bucket. */
export function friend(id: string, tokens: number, state: Activity = "online", more: Partial<FriendLive> = {}): Friend {
  return friendFrom(friendLive(id, { state, buckets: tokens > 0 ? [[NOW_BUCKET, tokens]] : [], ...more }));
}

/** A new store's state at T0 with these changes, the friends given as a list. */
export function stateWith(patch: Partial<State> & { friendList?: Friend[] }): State {
  const { friendList = [], ...rest } = patch;
  const base = initialState("island", T0, { hover: false, click: false }, new SessionStore(memoryKV()));
  return { ...base, friends: Object.fromEntries(friendList.map((f) => [f.id, f])), ...rest };
}

/** Your own status with this many tokens in the current bucket. */
export function self(tokens: number, state: Activity = "online", outPerMin = 0): State["self"] {
  return { status: { state, outPerMin }, buckets: new Map(tokens > 0 ? [[NOW_BUCKET, tokens]] : []) };
}
