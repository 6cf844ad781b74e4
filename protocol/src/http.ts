// Bodies sent to and answered by the server's HTTP calls under "/v1/", beside the records they carry.

import type { FriendLive, FriendRequest, KeyRequest, Nudger, OwnKeyRequest, SlackFriendStatus, SlackTeam } from "./records";

/** The body of every failed call. */
export interface ErrorResponse {
  /** Short code, such as "bad_email". */
  error?: string;
  /** A sentence the client may show when it has no text of its own for the code. */
  message?: string;
}

export interface OkResponse {
  ok: true;
}

export interface StartEmailRequest {
  email: string;
}

export interface VerifyEmailRequest {
  email: string;
  code: string;
  deviceId: string;
  displayName?: string;
  invite?: string;
  deviceName: string;
}

export interface DevLoginRequest {
  handle: string;
  displayName?: string;
  deviceId: string;
  invite?: string;
  deviceName: string;
}

export interface OAuthExchangeRequest {
  token: string;
  /** The PKCE verifier whose challenge started the sign-in. */
  verifier: string;
  deviceId: string;
  invite?: string;
  deviceName: string;
}

export interface ExtensionSessionRequest {
  /** The extension's id for this browser. */
  browserId: string;
  /** The browser's name, such as "Edge" or "Chrome". */
  browser: string;
}

/** A report-only session for the browser extension. */
export interface ExtensionSessionResponse {
  session: string;
  userId: string;
  deviceId: string;
}

/** A one-time ticket for the live channel, accepted once within 60 s. */
export interface TicketResponse {
  ticket: string;
}

export interface DeleteAccountResponse {
  ok: true;
  matrix: string;
}

export interface BlockResponse {
  ok: true;
  matrixIgnored: boolean;
}

export interface ReportResponse {
  ok: true;
  id: string;
}

/** Slack's consent page. */
export interface SlackConnectStartResponse {
  url: string;
}

export interface SlackConnectFinishRequest {
  token: string;
}

export interface SlackConnectFinishResponse {
  team: SlackTeam;
}

export interface SlackConnectionResponse {
  connected: boolean;
  teams: SlackTeam[];
}

export interface SlackDisconnectResponse {
  ok: true;
  disconnected: number;
}

export interface SlackAddRequest {
  userIds: string[];
}

export interface SlackAddResponse {
  results: Array<{ userId: string; status: SlackFriendStatus }>;
}

export interface SlackInviteRequest {
  slackIds: string[];
  /** Left out when there is no note. */
  text?: string;
}

export interface NudgeSlackRequest {
  slackId: string;
}

export interface FriendRequestsResponse {
  requests: FriendRequest[];
}

export interface AcceptRequestResponse {
  friend: FriendLive;
}

/** At a desktop program's first launch: the invite or nudge link opened from the same network within the hour. */
export interface PendingInviteResponse {
  code?: string;
  displayName?: string;
  nudgers?: string[];
}

export interface AcceptInviteResponse {
  friend: FriendLive;
  /** The client reads an absent list as empty. */
  nudgedBy?: Nudger[];
}

export interface AskForKeysRequest {
  /** This device's one-off public key, base64url. */
  pub: string;
}

export interface KeyRequestResponse {
  request: KeyRequest;
}

export interface OwnKeyRequestResponse {
  request: OwnKeyRequest | null;
}

export interface KeyRequestsResponse {
  requests: KeyRequest[];
}

export interface SendKeysRequest {
  /** The sending device's one-off public key, base64url. */
  from: string;
  /** The sealed recovery key, base64url. */
  sealed: string;
}
