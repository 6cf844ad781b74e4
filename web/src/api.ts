// The client of the server's HTTP API: one method per call, every failure an ApiError with a plain sentence.

import type {
  AcceptInviteResponse,
  AcceptRequestResponse,
  BlockList,
  BlockResponse,
  BoardPeriod,
  BoardResponse,
  BoardScope,
  DeleteAccountResponse,
  DevLoginRequest,
  ErrorResponse,
  ExtensionSessionResponse,
  FriendLive,
  FriendRequest,
  FriendRequestsResponse,
  InvitePreview,
  KeyRequest,
  KeyRequestResponse,
  KeyRequestsResponse,
  MatrixCredentials,
  Me,
  MePatch,
  Nudger,
  OAuthExchangeRequest,
  OkResponse,
  OwnKeyRequest,
  OwnKeyRequestResponse,
  PendingInviteResponse,
  ProvidersResponse,
  ReportRequest,
  ReportResponse,
  SendKeysRequest,
  SessionResponse,
  SlackAddResponse,
  SlackConnectFinishResponse,
  SlackConnectionResponse,
  SlackConnectStartResponse,
  SlackDisconnectResponse,
  SlackInviteResult,
  SlackNudgeResult,
  SlackPeople,
  TicketResponse,
  VerifyEmailRequest,
} from "@ambrel/protocol";
import { type Check, CheckError } from "@ambrel/protocol";
import { webAddress } from "./accounts";

/** The failure of a server call: the HTTP status (0 when unreachable), a short code and the sentence to show. */
export class ApiError extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
    message: string,
  ) {
    super(message);
    this.name = "ApiError";
  }
}

/** What a person reads for each error code they can meet. */
export const ERROR_MESSAGES: Readonly<Record<string, string>> = {
  bad_email: "That doesn't look like an email address.",
  wrong_code: "That code isn't right. Check the email and try again.",
  code_expired: "That code has expired. Ask for a new one.",
  slow_down: "Wait a moment before asking for another code.",
  bad_display_name: "Names are 1 to 40 characters.",
  bad_status: "Status messages are at most 80 characters.",
  no_invite: "That invite link doesn't exist any more.",
  own_invite: "That's your own invite link.",
  bad_handle: "Handles are 1 to 24 letters or digits.",
  unauthorized: "You've been signed out.",
  token_expired: "That sign-in took too long. Try again.",
  bad_verifier: "That sign-in was started somewhere else. Try again.",
  blocked: "Unblock them first.",
  slack_reconnect: "Slack disconnected Ambrel. Reconnect Slack.",
  slack_not_connected: "Connect Slack first.",
  slack_busy: "Slack is busy. Try again in a minute.",
  slack_error: "Slack didn't answer. Try again.",
  slack_disabled: "Slack isn't set up on this server.",
  key_request_gone: "That device isn't asking any more.",
  wrong_account: "That Slack connection was started by another account.",
};

export const OFFLINE_MESSAGE = "Can't reach Ambrel. Check your connection.";
export const FALLBACK_MESSAGE = "Something went wrong. Try again.";
/** A success whose answer is not of the shape the client relies on. */
export const BAD_ANSWER_MESSAGE = "The server's answer couldn't be read. Try again.";

/** The fetch operation the client uses; the platform's by default. */
export type Fetch = (url: string, init: RequestInit) => Promise<Response>;

type Body = Record<string, unknown>;

/** The name this device signs in under, which friends and the user's other devices see. */
export function deviceName(
  userAgent: string | undefined = globalThis.navigator?.userAgent,
  inShell: boolean = (globalThis as { ambrelDesktop?: unknown }).ambrelDesktop != null,
): string {
  if (inShell) return "Ambrel for Windows";
  const ua = userAgent ?? "";
  const browser = ua.includes("Edg/")
    ? "Edge"
    : ua.includes("Firefox/")
      ? "Firefox"
      : ua.includes("Chrome/")
        ? "Chrome"
        : ua.includes("Safari/")
          ? "Safari"
          : "Browser";
  return "Ambrel Web (" + browser + ")";
}

/**
 * A JSON body as an object; anything empty, not JSON or not an object counts as {}. A body that breaks
 * off while it is read is a lost answer: on a success it fails as offline rather than pass for {}.
 */
async function readObject(response: Response): Promise<Body> {
  let text: string;
  try {
    text = await response.text();
  } catch {
    if (response.ok) throw new ApiError(0, "offline", OFFLINE_MESSAGE);
    return {};
  }
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Body) : {};
  } catch {
    return {};
  }
}

/**
 * A server answer of the shape the client relies on, as the check returns it; any other shape fails like a
 * refused call, as an ApiError with a plain sentence, and the console says which field was wrong.
 */
export function checked<T>(check: Check<T>, answer: unknown, what: string): T {
  try {
    return check(answer, what);
  } catch (error) {
    if (!(error instanceof CheckError)) throw error;
    console.warn(`Ambrel: the server's ${what} is not of the expected shape: ${error.message}`);
    throw new ApiError(0, "bad_answer", BAD_ANSWER_MESSAGE);
  }
}

function failure(status: number, body: ErrorResponse): ApiError {
  const hasCode = body.error !== undefined && body.error !== null;
  const code = hasCode ? String(body.error) : "http_" + status;
  const known = hasCode && Object.hasOwn(ERROR_MESSAGES, code) ? ERROR_MESSAGES[code] : undefined;
  const serverText = typeof body.message === "string" && body.message !== "" ? body.message : null;
  return new ApiError(status, code, known ?? serverText ?? FALLBACK_MESSAGE);
}

const enc = encodeURIComponent;

export class Api {
  /** The session token; every request carries it as a Bearer header while it is set. */
  session: string | null = null;
  /** Called when the server rejects the session. */
  onUnauthorized: (() => void) | null = null;

  private readonly fetch: Fetch;

  constructor(
    readonly baseUrl: string,
    fetch?: Fetch,
  ) {
    this.fetch = fetch ?? ((url, init) => globalThis.fetch(url, init));
  }

  // Sign-in.

  startEmail(email: string): Promise<{ ok: true }> {
    return this.call<OkResponse>("POST", "/v1/auth/email/start", { email });
  }

  verifyEmail(req: Omit<VerifyEmailRequest, "deviceName">): Promise<SessionResponse> {
    return this.call("POST", "/v1/auth/email/verify", { ...req, deviceName: deviceName() });
  }

  devLogin(req: Omit<DevLoginRequest, "deviceName">): Promise<SessionResponse> {
    return this.call("POST", "/v1/auth/dev", { ...req, deviceName: deviceName() });
  }

  providers(): Promise<ProvidersResponse> {
    return this.call("GET", "/v1/auth/providers");
  }

  oauthExchange(req: Omit<OAuthExchangeRequest, "deviceName">): Promise<SessionResponse> {
    return this.call("POST", "/v1/auth/oauth/exchange", { ...req, deviceName: deviceName() });
  }

  /** Fresh Matrix credentials for the signed-in user. */
  matrixLogin(): Promise<MatrixCredentials> {
    return this.call("POST", "/v1/auth/matrix");
  }

  /** Ends the session on the server; never fails. */
  async logout(): Promise<void> {
    try {
      await this.call("POST", "/v1/auth/logout");
    } catch {
      // Signing out goes on locally whatever the server says.
    }
  }

  /** A report-only session for the browser extension. */
  extensionSession(browserId: string, browser: string): Promise<ExtensionSessionResponse> {
    return this.call("POST", "/v1/auth/extension", { browserId, browser });
  }

  /** A one-time ticket for the live channel. */
  async liveTicket(): Promise<string | undefined> {
    return (await this.call<Partial<TicketResponse>>("POST", "/v1/live/ticket")).ticket;
  }

  // The user's own account.

  me(): Promise<Me> {
    return this.call("GET", "/v1/me");
  }

  updateMe(patch: MePatch): Promise<Me> {
    return this.call("PATCH", "/v1/me", patch);
  }

  deleteAccount(): Promise<DeleteAccountResponse> {
    return this.call("DELETE", "/v1/me");
  }

  exportData(): Promise<ArrayBuffer> {
    return this.download("/v1/me/export");
  }

  leaderboard(period: BoardPeriod, scope: BoardScope): Promise<BoardResponse> {
    return this.call("GET", `/v1/leaderboard?period=${period}&scope=${scope}`);
  }

  // Friends, blocks and reports.

  /** Ends the friendship without blocking. */
  unfriend(userId: string): Promise<{ ok: true }> {
    return this.call<OkResponse>("DELETE", `/v1/friends/${enc(userId)}`);
  }

  async blocks(): Promise<BlockList["blocks"] | undefined> {
    return (await this.call<Partial<BlockList>>("GET", "/v1/blocks")).blocks;
  }

  block(userId: string): Promise<BlockResponse> {
    return this.call("POST", `/v1/blocks/${enc(userId)}`);
  }

  unblock(userId: string): Promise<{ ok: true }> {
    return this.call<OkResponse>("DELETE", `/v1/blocks/${enc(userId)}`);
  }

  report(req: ReportRequest): Promise<ReportResponse> {
    return this.call("POST", "/v1/reports", { ...req });
  }

  async requests(): Promise<FriendRequest[] | undefined> {
    return (await this.call<Partial<FriendRequestsResponse>>("GET", "/v1/friends/requests")).requests;
  }

  async acceptRequest(fromId: string): Promise<FriendLive | undefined> {
    const path = `/v1/friends/requests/${enc(fromId)}/accept`;
    return (await this.call<Partial<AcceptRequestResponse>>("POST", path)).friend;
  }

  async declineRequest(fromId: string): Promise<void> {
    await this.call("DELETE", `/v1/friends/requests/${enc(fromId)}`);
  }

  // Slack.

  /** Slack's consent page, which comes back to `origin`, or with `app` to the program's app link. */
  async slackConnectStart(origin: string, app = false): Promise<{ url: string }> {
    const query = app ? "client=mac" : `client=web&origin=${enc(origin)}`;
    const answer = await this.call<Partial<SlackConnectStartResponse>>("GET", `/v1/slack/connect/start?${query}`);
    // The page leaves for this address, so only a web address will do.
    const url = typeof answer.url === "string" ? webAddress(answer.url) : null;
    if (url === null) throw new ApiError(200, "bad_address", FALLBACK_MESSAGE);
    return { url };
  }

  slackConnectFinish(token: string): Promise<SlackConnectFinishResponse> {
    return this.call("POST", "/v1/slack/connect/finish", { token });
  }

  slackConnection(): Promise<SlackConnectionResponse> {
    return this.call("GET", "/v1/slack/connection");
  }

  slackDisconnect(team?: string): Promise<SlackDisconnectResponse> {
    const query = team === undefined ? "" : `?team=${enc(team)}`;
    return this.call("DELETE", `/v1/slack/connection${query}`);
  }

  slackPeople(refresh = false): Promise<SlackPeople> {
    return this.call("GET", refresh ? "/v1/slack/people?refresh=1" : "/v1/slack/people");
  }

  slackAdd(userIds: string[]): Promise<SlackAddResponse> {
    return this.call("POST", "/v1/slack/add", { userIds });
  }

  slackInvite(slackIds: string[], text?: string): Promise<SlackInviteResult> {
    return this.call("POST", "/v1/slack/invite", text ? { slackIds, text } : { slackIds });
  }

  nudgeSlack(slackId: string): Promise<SlackNudgeResult> {
    return this.call("POST", "/v1/nudges/slack", { slackId });
  }

  // Invites.

  invitePreview(code: string): Promise<InvitePreview> {
    return this.call("GET", `/v1/invites/${enc(code)}`);
  }

  /** The invite or nudge link opened from the same network within the last hour, if any. */
  pendingInvite(): Promise<PendingInviteResponse> {
    return this.call("GET", "/v1/invites/pending");
  }

  async acceptInvite(code: string): Promise<{ friend: FriendLive; nudgedBy: Nudger[] }> {
    const answer = await this.call<AcceptInviteResponse>("POST", `/v1/invites/${enc(code)}/accept`);
    return { friend: answer.friend, nudgedBy: answer.nudgedBy ?? [] };
  }

  // Key hand-off between the user's devices.

  async askForKeys(pub: string): Promise<KeyRequest | undefined> {
    return (await this.call<Partial<KeyRequestResponse>>("POST", "/v1/keys/request", { pub })).request;
  }

  async ownKeyRequest(): Promise<OwnKeyRequest | null | undefined> {
    return (await this.call<Partial<OwnKeyRequestResponse>>("GET", "/v1/keys/request")).request;
  }

  /** Deletes this device's ask and any key sealed for it. */
  async doneAskingForKeys(): Promise<void> {
    await this.call("DELETE", "/v1/keys/request");
  }

  async keyRequests(): Promise<KeyRequest[] | undefined> {
    return (await this.call<Partial<KeyRequestsResponse>>("GET", "/v1/keys/requests")).requests;
  }

  async sendKeys(id: string, keys: SendKeysRequest): Promise<void> {
    await this.call("POST", `/v1/keys/requests/${enc(id)}`, { from: keys.from, sealed: keys.sealed });
  }

  async declineKeys(id: string): Promise<void> {
    await this.call("DELETE", `/v1/keys/requests/${enc(id)}`);
  }

  /**
   * GETs a path on the server and returns the raw body. The path must begin with "/", so that the
   * session's token can only ever go to the server itself.
   */
  async download(path: string): Promise<ArrayBuffer> {
    if (!path.startsWith("/")) throw new ApiError(0, "bad_path", FALLBACK_MESSAGE);
    const session = this.session;
    const response = await this.send(path, { method: "GET", headers: this.headers(false) });
    if (!response.ok) {
      const body = await readObject(response);
      if (response.status === 401 && this.stillSession(session)) this.onUnauthorized?.();
      throw failure(response.status, body);
    }
    try {
      return await response.arrayBuffer();
    } catch {
      throw new ApiError(0, "offline", OFFLINE_MESSAGE);
    }
  }

  private async call<T>(method: string, path: string, body?: Body): Promise<T> {
    const init: RequestInit = { method, headers: this.headers(body !== undefined) };
    if (body !== undefined) init.body = JSON.stringify(body);
    const session = this.session;
    const response = await this.send(path, init);
    const parsed = await readObject(response);
    if (response.ok) return parsed as T;
    if (response.status === 401 && this.stillSession(session) && parsed.error === "unauthorized") {
      this.onUnauthorized?.();
    }
    throw failure(response.status, parsed);
  }

  /** A refusal speaks of the session only when the request went with the session still in use. */
  private stillSession(sent: string | null): boolean {
    return sent !== null && this.session === sent;
  }

  private headers(json: boolean): Record<string, string> {
    const headers: Record<string, string> = {};
    if (json) headers["Content-Type"] = "application/json";
    if (this.session !== null) headers["Authorization"] = "Bearer " + this.session;
    return headers;
  }

  private async send(path: string, init: RequestInit): Promise<Response> {
    try {
      return await this.fetch(this.baseUrl + path, init);
    } catch {
      throw new ApiError(0, "offline", OFFLINE_MESSAGE);
    }
  }
}
