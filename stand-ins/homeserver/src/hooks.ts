// Test hooks: injected failures and delays per route, stored media and tokens to tamper with,
// a room's stored events and the log of recorded requests.
import type { RoomEvent } from "./state/room";
import type { Services } from "./state/services";

/**
 * Which requests a hook applies to: a route's template as registered, with or without its method
 * ("/_matrix/client/v3/sync", "PUT /_matrix/client/v3/rooms/{roomId}/send/{eventType}/{txnId}"), the
 * same with the client prefix "/_matrix/client/v3" left out ("/sync"), or a pattern tested against
 * "METHOD /actual/path".
 */
export type RouteSelector = string | RegExp;

export interface Failure {
  status: number;
  /** How many calls fail (default 1). */
  count?: number;
  /** Default: the usual one for the status (401 M_UNKNOWN_TOKEN, 404 M_NOT_FOUND, ...), else M_UNKNOWN. */
  errcode?: string;
  error?: string;
}

export interface RecordedRequest {
  method: string;
  path: string;
  /** The query string without any access token. */
  query: string;
  /** The matched route's template, when one matched. */
  route?: string;
  status: number;
  userId?: string;
  deviceId?: string;
  /** When the request arrived and how long its answer took, in ms. */
  at: number;
  durationMs: number;
}

/** A stored event as the server keeps it, with what happened to it. */
export interface StoredEventRecord {
  event: RoomEvent;
  /** The event id of the redaction that stripped it. */
  redactedBy?: string;
  /** The transaction id it was sent with. */
  txnId?: string;
}

const CLIENT_PREFIX = "/_matrix/client/v3";
/** The errcode an injected failure carries when the test names none. */
const DEFAULT_ERRCODES: Record<number, string> = {
  401: "M_UNKNOWN_TOKEN",
  403: "M_FORBIDDEN",
  404: "M_NOT_FOUND",
  413: "M_TOO_LARGE",
  429: "M_LIMIT_EXCEEDED",
};
const MAX_RECORDED = 10_000;

interface Rule {
  selector: RouteSelector;
  remaining: number;
}

export class Hooks {
  private failures: (Rule & Required<Omit<Failure, "count">>)[] = [];
  private delays: (Rule & { ms: number; arrived: () => void })[] = [];
  private recorded: RecordedRequest[] = [];

  constructor(private readonly s: Services) {}

  /** Makes the next `count` calls of a route fail with the status (and errcode) given. */
  failNext(route: RouteSelector, failure: Failure): void {
    this.failures.push({
      selector: route,
      remaining: failure.count ?? 1,
      status: failure.status,
      errcode: failure.errcode ?? DEFAULT_ERRCODES[failure.status] ?? "M_UNKNOWN",
      error: failure.error ?? "Injected failure",
    });
  }

  /**
   * Holds the answers of a route back by `ms`, for the next `count` calls or until reset. The promise
   * settles when the first held call has arrived, so a test can act while that call is in flight.
   */
  delay(route: RouteSelector, ms: number, count = Infinity): Promise<void> {
    return new Promise((arrived) => this.delays.push({ selector: route, remaining: count, ms, arrived }));
  }

  /** Drops every injected failure and delay. */
  reset(): void {
    this.failures = [];
    this.delays = [];
  }

  /** Deletes a stored file ("mxc://server/id"); false when there was none. */
  deleteMedia(uri: string): boolean {
    const found = this.s.media.byUri(uri);
    return found !== undefined && this.s.media.files.delete(found.id);
  }

  /** Replaces a stored file's bytes, or changes them with a function; false when there was none. */
  alterMedia(uri: string, change: Uint8Array | ((bytes: Buffer) => Uint8Array)): boolean {
    const found = this.s.media.byUri(uri);
    if (!found) return false;
    const next = typeof change === "function" ? change(Buffer.from(found.file.bytes)) : change;
    found.file.bytes = Buffer.from(next);
    return true;
  }

  /** Revokes an access token as if the server had expired it; its waiting syncs end with 401. */
  revokeToken(accessToken: string): boolean {
    const revoked = this.s.accounts.revokeToken(accessToken);
    if (revoked) this.s.stream.notify();
    return revoked;
  }

  /** How many syncs are waiting for news: a test acts on a waiting sync once it is one. */
  waitingSyncs(): number {
    return this.s.stream.waiting;
  }

  /** A room's events as stored, oldest first (redacted ones already stripped); undefined for no such room. */
  roomEvents(roomId: string): StoredEventRecord[] | undefined {
    return this.s.rooms.get(roomId)?.events.map((stored) => ({
      event: structuredClone(stored.event),
      ...(stored.redactedBy ? { redactedBy: stored.redactedBy.event.event_id } : {}),
      ...(stored.txn ? { txnId: stored.txn.txnId } : {}),
    }));
  }

  /** The recorded requests, oldest first, optionally only those of one route. */
  requests(route?: RouteSelector): RecordedRequest[] {
    return this.recorded.filter((r) => !route || matches(route, r.method, r.route, r.path)).map((r) => ({ ...r }));
  }

  clearRequests(): void {
    this.recorded = [];
  }

  /** The failure to answer with, if one is due for this call (it is used up). */
  takeFailure(method: string, template: string, path: string): Failure | undefined {
    const rule = take(this.failures, method, template, path);
    return rule && { status: rule.status, errcode: rule.errcode, error: rule.error };
  }

  /** How long to hold this call back. */
  takeDelay(method: string, template: string, path: string): number {
    const rule = take(this.delays, method, template, path);
    rule?.arrived();
    return rule?.ms ?? 0;
  }

  record(request: RecordedRequest): void {
    this.recorded.push(request);
    if (this.recorded.length > MAX_RECORDED) this.recorded.splice(0, this.recorded.length - MAX_RECORDED);
  }
}

function take<R extends Rule>(rules: R[], method: string, template: string, path: string): R | undefined {
  const index = rules.findIndex((r) => r.remaining > 0 && matches(r.selector, method, template, path));
  if (index < 0) return undefined;
  const rule = rules[index]!;
  rule.remaining--;
  if (rule.remaining <= 0) rules.splice(index, 1);
  return rule;
}

function matches(selector: RouteSelector, method: string, template: string | undefined, path: string): boolean {
  if (selector instanceof RegExp) {
    selector.lastIndex = 0; // a global pattern would otherwise resume where its last match ended
    return selector.test(`${method} ${path}`);
  }
  const space = selector.indexOf(" ");
  const wantMethod = space > 0 ? selector.slice(0, space) : undefined;
  const wantRoute = space > 0 ? selector.slice(space + 1) : selector;
  if (wantMethod && wantMethod !== method) return false;
  return template !== undefined && (template === wantRoute || template === CLIENT_PREFIX + wantRoute);
}
