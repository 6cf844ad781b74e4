// Where a sign-in or a Slack connection may send the browser back: a configured web origin, or the
// app's own link scheme. Anything else is refused, so a crafted start link can't deliver a token to
// a stranger's page.

import { badRequest } from "./http/errors";

export type ReturnTo = { kind: "web"; origin: string } | { kind: "app" };

/** Reads `client` ("web" with `origin`, or "mac") from a start link's query. */
export function returnTarget(query: URLSearchParams, allowedOrigins: ReadonlySet<string>): ReturnTo {
  const client = query.get("client");
  if (client === "mac") return { kind: "app" };
  if (client !== "web") throw badRequest("bad_client", "A start link names its client: web or mac.");
  const origin = query.get("origin") ?? "";
  let canonical: string | undefined;
  try {
    canonical = new URL(origin).origin;
  } catch {
    canonical = undefined;
  }
  if (canonical !== origin || !allowedOrigins.has(origin)) {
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
