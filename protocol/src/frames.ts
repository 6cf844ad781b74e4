// Live-channel frames: one JSON object per WebSocket text message, told apart by its field `t`.

import type { Buckets, Delivered } from "./score";
import type { FriendLive, KeyRequest, Status } from "./records";

/** How much a socket wants to hear; the server starts every socket at "summary". */
export type Interest = "summary" | "full";

// Client to server.

/** This device's status. */
export type StatusMsg = { t: "st" } & Status;

/** Changed score buckets of this device; with `full` true the list replaces its whole 24-hour window. */
export interface ScoreMsg {
  t: "sc";
  b: Buckets;
  full?: boolean;
}

/** "full" also brings the per-tick rate frames "rt". */
export interface InterestMsg {
  t: "interest";
  level: Interest;
}

/** This client has the friends' messages in these rooms up to these points. */
export interface DeliveredMsg {
  t: "dl";
  d: Delivered[];
}

/** Keep-alive; the server answers "pong". */
export interface PingMsg {
  t: "ping";
}

export type ClientMsg = StatusMsg | ScoreMsg | InterestMsg | DeliveredMsg | PingMsg;

// Server to client.

/** The user's own buckets on one of their devices. */
export interface DeviceBuckets {
  dev: string;
  b: Buckets;
}

/** The user's merged state across devices, as the "hello" frame carries it. */
export interface MeLive extends Status {
  buckets: Buckets;
  devices?: DeviceBuckets[];
  invisible?: boolean;
}

/** The first frame on every connection; the channel counts as connected from here. */
export interface HelloMsg {
  t: "hello";
  /** The user's id. */
  you: string;
  /** The device this socket belongs to. */
  dev?: string;
  me?: MeLive;
  friends: FriendLive[];
  /** The server's clock (ms). */
  serverTime: number;
}

/** One of the user's devices' own buckets changed; a value of 0 removes that bucket. */
export interface DeviceScoreMsg {
  t: "dv";
  dev: string;
  b: Buckets;
}

/** A friend's status changed. */
export type FriendStatusMsg = { t: "st"; id: string } & Status;

/** A friend's rate only; sent only to sockets with interest "full". */
export interface FriendRateMsg {
  t: "rt";
  id: string;
  outPerMin: number;
}

/** A friend's buckets changed (`full`: the whole window). */
export interface FriendScoreMsg {
  t: "sc";
  id: string;
  b: Buckets;
  full?: boolean;
}

/** A friend's profile changed; an Away change also brings an "st". */
export interface FriendProfileMsg {
  t: "sm";
  id: string;
  statusMessage: string;
  displayName: string;
  statusEmoji?: string;
  away?: boolean;
  quiet?: boolean;
}

/** The user turned Invisible on or off, on any device. */
export interface InvisibleMsg {
  t: "inv";
  invisible: boolean;
}

export interface FriendAddedMsg {
  t: "friend+";
  friend: FriendLive;
  /** They just came in through a nudge of the user's. */
  joined?: true;
}

export interface FriendRemovedMsg {
  t: "friend-";
  id: string;
}

/** Someone asked to be the user's friend. */
export interface FriendRequestMsg {
  t: "req+";
  from: { id: string; displayName: string };
}

/** The homeserver has new events for the user in these rooms: sync now. */
export interface PokeMsg {
  t: "poke";
  roomIds: string[];
}

/** Friend `id`'s clients have the user's messages up to `ts`; only ever moves forward. */
export interface FriendDeliveredMsg {
  t: "dl";
  id: string;
  ts: number;
}

/** One of the user's devices asks for the encryption keys. */
export interface KeyRequestMsg {
  t: "keyreq";
  req: KeyRequest;
}

/** That ask was answered or withdrawn: every device drops its prompt. */
export interface KeyRequestEndedMsg {
  t: "keyreq-";
  id: string;
  deviceId: string;
  outcome: "sent" | "declined" | "gone";
}

export interface PongMsg {
  t: "pong";
}

/** A server-side error on the channel; "account_deleted": the account was deleted on another device. */
export interface ErrorMsg {
  t: "error";
  error: string;
}

export type ServerMsg =
  | HelloMsg
  | DeviceScoreMsg
  | FriendStatusMsg
  | FriendRateMsg
  | FriendScoreMsg
  | FriendProfileMsg
  | InvisibleMsg
  | FriendAddedMsg
  | FriendRemovedMsg
  | FriendRequestMsg
  | PokeMsg
  | FriendDeliveredMsg
  | KeyRequestMsg
  | KeyRequestEndedMsg
  | PongMsg
  | ErrorMsg;
