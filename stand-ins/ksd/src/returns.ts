// Where a sign-in or a Slack connection may send the browser back: a configured web origin, or the
// app's own link scheme. Anything else is refused, so a crafted start link can't deliver a token to
// a stranger's page.

import { badRequest } from "./http/errors";

export type ReturnTo = { kind: "web"; origin: string } | { kind: "app" };

/**
 * Whether a text is an origin as browsers send it: scheme, host and optional port, nothing more. Web
 * origins must be in their canonical form; other schemes (an app's embedded pages) are taken as
 * written, since the URL parser gives them no origin of their own.
 */
export function isOrigin(text: string): boolean {
  const m = /^([a-z][a-z0-9+.-]*):\/\/[^/?#\s@]+$/i.exec(text);
  if (!m) return false;
  if (m[1] !== "http" && m[1] !== "https") return m[1] === m[1]!.toLowerCase();
  try {
    return new URL(text).origin === text;
  } catch {
    return false;
  }
}

/** Reads `client` ("web" with `origin`, or "mac") from a start link's query. */
export function returnTarget(query: URLSearchParams, allowedOrigins: ReadonlySet<string>): ReturnTo {
  const client = query.get("client");
  if (client === "mac") return { kind: "app" };
  if (client !== "web") throw badRequest("bad_client", "A start link names its client: web or mac.");
  const origin = query.get("origin") ?? "";
  if (!isOrigin(origin) || !allowedOrigins.has(origin)) {
    throw badRequest("bad_origin", "That page isn't allowed to receive a sign-in.");
  }
  return { kind: "web", origin };
}

/** The address to send the browser back to, at "/signin" or "/slack/connected" with the parameters. */
export function returnUrl(to: ReturnTo, path: "signin" | "slack/connected", params: Record<string, string>): string {
  const query = new URLSearchParams(params).toString();
  const base = to.kind === "app" ? `kestrune://${path}` : `${to.origin}/${path}`;
  return query ? `${base}?${query}` : base;
}
