// Records of the server's HTTP API: people, sign-ins, Slack, invites, standings and key hand-off.

import type { Activity, Buckets } from "./score";

/** What a client says a person is doing. */
export interface Status {
  state: Activity;
  /** Output tokens per minute, smoothed over 5 minutes; 0 unless burning. */
  outPerMin: number;
  /** The agent tool or chat assistant in use: "claude-code", "codex", "cowork", "claude", "chatgpt". */
  tool?: string;
  /** The model id. */
  model?: string;
  /** Where the agent runs ("claude-desktop", "cli", "Codex Desktop", ...). */
  surface?: string;
}

/** A friend as the server reports them. */
export interface FriendLive extends Status {
  id: string;
  displayName: string;
  matrixUserId: string;
  /** The direct Matrix room of this friendship. */
  roomId: string | null;
  /** "" when none. */
  statusMessage: string;
  /** One emoji shown by the name, or ""; older servers may leave it out. */
  statusEmoji?: string;
  /** Set Away: `state` is then "idle" at most. */
  away?: boolean;
  /** Set Quiet: the status is real, but clients raise no alerts about it. */
  quiet?: boolean;
  /** The merged score buckets of the friend's devices. */
  buckets: Buckets;
  /** How far the friend's clients have the user's messages (ms); absent until they have said. */
  dl?: number;
}

/** The signed-in user. */
export interface Me {
  id: string;
  displayName: string;
  /** "" when none. */
  statusMessage: string;
  statusEmoji?: string;
  away?: boolean;
  /** Friends see the user offline; never sent to friends. */
  invisible?: boolean;
  quiet?: boolean;
  matrixUserId: string;
  /** The user's own invite link. */
  inviteUrl: string;
  /** People who have the user's e-mail address can find them. */
  discoverable: boolean;
  /** On the public leaderboard (by first name and initial, with today's tokens). */
  onLeaderboard: boolean;
}

/** The fields of `Me` that `updateMe` may change. */
export type MePatch = Partial<
  Pick<Me, "displayName" | "statusMessage" | "statusEmoji" | "away" | "invisible" | "quiet" | "discoverable" | "onLeaderboard">
>;

export interface MatrixCredentials {
  /** The homeserver's base URL. */
  homeserver: string;
  userId: string;
  accessToken: string;
  deviceId: string;
}

/** Someone whose nudge brought the user here. */
export interface Nudger {
  id: string;
  displayName: string;
  /** "friends": they are friends now; "incoming": they are a friend request. */
  status: "friends" | "incoming";
}

/** The answer of every sign-in. */
export interface SessionResponse {
  /** The session token for the Bearer header. */
  session: string;
  user: Me;
  matrix: MatrixCredentials;
  /** Set when the sign-in also accepted an invite. */
  friend?: FriendLive;
  nudgedBy?: Nudger[];
  /** The sign-in created the account. */
  newUser?: boolean;
}

export type ProviderId = "apple" | "google" | "github" | "slack";

export interface Provider {
  id: ProviderId;
  /** The button's name. */
  name: string;
  /** The provider's start path on the server. */
  start: string;
}

export interface ProvidersResponse {
  /** Sign-in by e-mail code is offered. */
  email: boolean;
  providers: Provider[];
  /** Connecting Slack for finding friends is available. */
  slackConnect: boolean;
}

export interface SlackTeam {
  id: string;
  name: string;
  connectedAt?: string;
}

export type SlackFriendStatus = "none" | "requested" | "incoming" | "friends";

/** Someone from a connected workspace who is already on the service. */
export interface SlackMember {
  userId: string;
  displayName: string;
  slackName: string;
  team: string;
  status: SlackFriendStatus;
}

/** Someone from a connected workspace who is not on the service yet. */
export interface SlackInvitable {
  slackId: string;
  name: string;
  team: string;
  /** From another organisation through Slack Connect. */
  external: boolean;
  invitedAt: string | null;
}

export interface SlackPeople {
  connected: boolean;
  teams: Array<{ id: string; name: string }>;
  /** The server is still reading a large workspace; poll again every 2 to 3 s. */
  syncing: boolean;
  onKestrune: SlackMember[];
  invitable: SlackInvitable[];
}

export interface SlackInviteResult {
  sent: string[];
  skipped: Array<{ slackId: string; reason: string }>;
  remainingToday: number;
}

export interface SlackNudgeResult {
  sent: boolean;
  /** "already_invited", "daily_limit", "unknown_person" or a Slack error code. */
  reason?: string;
  remainingToday: number;
}

export interface InvitePreview {
  /** The inviter. */
  displayName: string;
  /** For a nudge link: everyone who nudged that person, the link's sender first. */
  nudgers?: string[];
}

export interface FriendRequest {
  id: string;
  displayName: string;
}

export interface BlockList {
  blocks: Array<{ userId: string; displayName: string; blockedAt: string }>;
}

export type ReportCategory = "spam" | "harassment" | "impersonation" | "cheating" | "other";

export interface ReportRequest {
  userId: string;
  /** The server takes "other" when absent. */
  category?: ReportCategory;
  reason: string;
  /** The reported message, when there is one. */
  roomId?: string;
  eventId?: string;
}

/** "day": the rolling 24-hour score; "week": the last seven days. */
export type BoardPeriod = "day" | "week";
/** "global": everyone who has not turned `onLeaderboard` off. */
export type BoardScope = "friends" | "global";

export interface BoardEntry {
  /** Set for the user and friends; strangers have none. */
  id?: string;
  /** Friends by display name, strangers by first name and initial. */
  name: string;
  tokens: number;
  /** Ties share a rank. */
  rank: number;
  me?: true;
  friend?: true;
  /** An agent is running for them right now. */
  burning?: true;
}

export interface BoardResponse {
  period: BoardPeriod;
  scope: BoardScope;
  /** Highest first: everyone with tokens among friends, or the top 50 on the global board. */
  entries: BoardEntry[];
  /** Where the user stands, also when below the entries shown. */
  me: { rank: number | null; tokens: number; hidden?: true };
  /** How many people have tokens on this board. */
  total: number;
}

/** One of the user's devices asking for the encryption keys. */
export interface KeyRequest {
  id: string;
  deviceId: string;
  deviceName: string;
  /** The asking device's one-off public key: an uncompressed P-256 point (65 bytes), base64url. */
  pub: string;
  at: number;
}

/** This device's own ask for the keys, as the server keeps it. */
export interface OwnKeyRequest {
  id: string;
  pub: string;
  status: "waiting" | "sent" | "declined";
  /** Once sent: the sending device's one-off public key, base64url. */
  from?: string;
  /** Once sent: the sealed recovery key, base64url. */
  sealed?: string;
}
