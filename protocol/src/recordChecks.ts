// The checks of what a client relies on from the server: sign-in answers, profiles, friends, the hello and friend+ frames.

import { bool, type Check, CheckError, list, number, oneOf, optional, orNull, record, string } from "./check";
import type { DeviceBuckets, FriendAddedMsg, HelloMsg, MeLive } from "./frames";
import type { FriendLive, MatrixCredentials, Me, Nudger, SessionResponse } from "./records";
import { ACTIVITIES, type Buckets } from "./score";

/** Far more than any record needs: a week of buckets, or a friend list, many times over. */
const MANY = 100_000;

/** A [bucket, tokens] pair of finite numbers. */
export const bucketPair: Check<[number, number]> = (value, field) => {
  if (!Array.isArray(value) || value.length !== 2) throw new CheckError("bad_request", `"${field}" must be a pair.`);
  return [number(value[0], `${field}[0]`), number(value[1], `${field}[1]`)];
};

const bucketList: Check<Buckets> = list(bucketPair, MANY);

const status = {
  state: oneOf(ACTIVITIES),
  outPerMin: number,
  tool: optional(string),
  model: optional(string),
  surface: optional(string),
};

export const friendRecord: Check<FriendLive> = record({
  ...status,
  id: string,
  displayName: string,
  matrixUserId: string,
  roomId: orNull(string),
  statusMessage: string,
  statusEmoji: optional(string),
  away: optional(bool),
  quiet: optional(bool),
  buckets: bucketList,
  dl: optional(number),
});

export const meRecord: Check<Me> = record({
  id: string,
  displayName: string,
  statusMessage: string,
  statusEmoji: optional(string),
  away: optional(bool),
  invisible: optional(bool),
  quiet: optional(bool),
  matrixUserId: string,
  inviteUrl: string,
  discoverable: bool,
  onLeaderboard: bool,
});

export const matrixCredentials: Check<MatrixCredentials> = record({
  homeserver: string,
  userId: string,
  accessToken: string,
  deviceId: string,
});

const nudger: Check<Nudger> = record({ id: string, displayName: string, status: oneOf(["friends", "incoming"] as const) });

export const nudgers: Check<Nudger[]> = list(nudger, MANY);

export const sessionAnswer: Check<SessionResponse> = record({
  session: string,
  user: meRecord,
  matrix: matrixCredentials,
  friend: optional(friendRecord),
  nudgedBy: optional(nudgers),
  newUser: optional(bool),
});

const deviceBuckets: Check<DeviceBuckets> = record({ dev: string, b: bucketList });

/** Your own live state as the hello gives it; a server may leave the status out until it knows one. */
export type HelloMe = Omit<MeLive, "state" | "outPerMin"> & Partial<Pick<MeLive, "state" | "outPerMin">>;

/** A hello as the client reads it. */
export type CheckedHello = Omit<HelloMsg, "me"> & { me?: HelloMe };

const meLive: Check<HelloMe> = record({
  ...status,
  state: optional(oneOf(ACTIVITIES)),
  outPerMin: optional(number),
  buckets: bucketList,
  devices: optional(list(deviceBuckets, MANY)),
  invisible: optional(bool),
});

export const helloFrame: Check<CheckedHello> = record({
  t: oneOf(["hello"] as const),
  you: string,
  dev: optional(string),
  me: optional(meLive),
  friends: list(friendRecord, MANY),
  serverTime: number,
});

export const friendAddedFrame: Check<FriendAddedMsg> = record({
  t: oneOf(["friend+"] as const),
  friend: friendRecord,
  joined: (value, field) => (optional(bool)(value, field) ? true : undefined),
});
