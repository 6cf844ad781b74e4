// Provider sign-in with PKCE, sign-ins and Slack connections in flight, page routes, app links, error texts.

import { parseInviteCode } from "./invite";
import { browserSessionKV, cryptoRandomBytes, tryGet, tryRemove, trySet } from "./session";
import type { KV, RandomBytes } from "./session";

/** A provider sign-in that left the page. */
export interface PendingSignIn {
  /** The PKCE verifier, sent with the returned token. */
  verifier: string;
  /** The provider's id. */
  provider: string;
  /** The provider's display name, for the error text. */
  name: string;
  /** An invite code to accept with the sign-in. */
  invite?: string;
  /** When it started (ms). */
  at: number;
}

/** A sign-in or Slack connection that left the page must come back within this. */
export const PENDING_TTL_MS = 600_000;

const PENDING_SIGN_IN_KEY = "kestrune.pendingSignIn";
const PENDING_SLACK_KEY = "kestrune.pendingSlack";

/** Where a page address or an app link points. */
export type Route =
  | { kind: "home" }
  | { kind: "invite"; code: string }
  | { kind: "signin"; token: string | null; error: string | null }
  | { kind: "slack"; token: string | null; team: string | null; error: string | null };

const HOME: Route = { kind: "home" };

/** Single-use records of sign-ins and Slack connections in flight. */
export class PendingStore {
  constructor(
    private readonly kv: KV = browserSessionKV(),
    private readonly now: () => number = Date.now,
  ) {}

  saveSignIn(pending: PendingSignIn): void {
    trySet(this.kv, PENDING_SIGN_IN_KEY, JSON.stringify(pending));
  }

  /** The pending sign-in when it is fresh; the record is gone afterwards either way. */
  takeSignIn(): PendingSignIn | null {
    const record = this.take(PENDING_SIGN_IN_KEY);
    if (!record || typeof record.verifier !== "string") return null;
    return this.fresh(record) ? (record as unknown as PendingSignIn) : null;
  }

  markSlack(): void {
    trySet(this.kv, PENDING_SLACK_KEY, JSON.stringify({ at: this.now() }));
  }

  /** True when a fresh Slack connection was pending; the record is gone afterwards either way. */
  takeSlack(): boolean {
    const record = this.take(PENDING_SLACK_KEY);
    return record !== null && this.fresh(record);
  }

  private take(key: string): Record<string, unknown> | null {
    const text = tryGet(this.kv, key);
    tryRemove(this.kv, key);
    if (text === null) return null;
    try {
      const value: unknown = JSON.parse(text);
      return typeof value === "object" && value !== null ? (value as Record<string, unknown>) : null;
    } catch {
      return null;
    }
  }

  private fresh(record: Record<string, unknown>): boolean {
    return typeof record.at === "number" && this.now() - record.at < PENDING_TTL_MS;
  }
}

/** Base64 with the URL-safe alphabet and no padding. */
export function base64url(bytes: Uint8Array): string {
  let binary = "";
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

/** A PKCE pair for the S256 method: 32 random bytes as the verifier, its SHA-256 as the challenge. */
export async function makePkce(random: RandomBytes = cryptoRandomBytes): Promise<{ verifier: string; challenge: string }> {
  const verifier = base64url(random(32));
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(verifier));
  return { verifier, challenge: base64url(new Uint8Array(digest)) };
}

/** `text` as an absolute http or https address, or null: the only addresses the page leaves for. */
export function webAddress(text: string): string | null {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  return url.protocol === "http:" || url.protocol === "https:" ? url.href : null;
}

/**
 * The address to leave for to sign in with a provider, or null when the server's start path does
 * not lead to an http or https address.
 */
export function providerStartUrl(
  serverUrl: string,
  start: string,
  opts: { origin: string; challenge: string; invite?: string; app?: boolean },
): string | null {
  let url: URL;
  try {
    url = new URL(start, serverUrl.replace(/\/+$/, "") + "/");
  } catch {
    return null;
  }
  if (opts.app) {
    url.searchParams.set("client", "mac");
  } else {
    url.searchParams.set("client", "web");
    url.searchParams.set("origin", opts.origin);
  }
  url.searchParams.set("challenge", opts.challenge);
  if (opts.invite !== undefined) url.searchParams.set("invite", opts.invite);
  return webAddress(url.href);
}

/** The invite route for a percent-encoded code, or home when it does not decode or is no code. */
function inviteRoute(encoded: string): Route {
  let decoded: string;
  try {
    decoded = decodeURIComponent(encoded);
  } catch {
    return HOME;
  }
  const code = parseInviteCode(decoded);
  return code === null ? HOME : { kind: "invite", code };
}

/** The route of a page address: its path and its query (with or without the leading "?"). */
export function parseRoute(path: string, query: string): Route {
  const trimmed = path.replace(/\/+$/, "") || "/";
  const params = new URLSearchParams(query);
  switch (trimmed) {
    case "/signin":
      return { kind: "signin", token: params.get("token"), error: params.get("error") };
    case "/slack/connected":
      return {
        kind: "slack",
        token: params.get("token"),
        team: params.get("team"),
        error: params.get("error"),
      };
  }
  if (trimmed.startsWith("/i/")) {
    const segment = trimmed.slice(3);
    if (segment !== "" && !segment.includes("/")) return inviteRoute(segment);
  }
  return HOME;
}

/** The route of an app link on the program's scheme; anything else is home. */
export function routeFromAppLink(link: string): Route {
  const text = link.trim();
  const scheme = "kestrune://";
  if (text.slice(0, scheme.length).toLowerCase() !== scheme) return HOME;
  let rest = text.slice(scheme.length);
  const hash = rest.indexOf("#");
  if (hash >= 0) rest = rest.slice(0, hash);
  const q = rest.indexOf("?");
  const query = q >= 0 ? rest.slice(q) : "";
  const path = "/" + (q >= 0 ? rest.slice(0, q) : rest).replace(/^\/+/, "");
  if (path.startsWith("/invite/")) return inviteRoute(path.slice("/invite/".length));
  return parseRoute(path, query);
}

/** The text for a provider's returned error, or null when the person cancelled. */
export function signInErrorText(code: string, providerName: string | null): string | null {
  switch (code) {
    case "access_denied":
      return null;
    case "unknown_provider":
      return "That sign-in option isn't available any more.";
    default:
      return "Couldn't sign in with " + (providerName ?? "that account") + ". Try again.";
  }
}
