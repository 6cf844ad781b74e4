// The test hooks over HTTP, under /_test/, for tests that run the server in another process.
import { badJson, notFound } from "../http/errors";
import type { Router } from "../http/router";
import { object, optionalInteger, optionalString, requiredString, type Json } from "../http/validate";
import type { Hooks, RouteSelector } from "../hooks";

export const ADMIN_PREFIX = "/_test/";

/** `route` names a route template; `pattern` is a regular expression tested against "METHOD /path". */
function selector(body: Json): RouteSelector {
  const pattern = optionalString(body, "pattern");
  if (pattern !== undefined) {
    try {
      return new RegExp(pattern);
    } catch {
      throw badJson("'pattern' is not a regular expression");
    }
  }
  return requiredString(body, "route");
}

export function addAdminRoutes(router: Router, hooks: Hooks, serverName: string): void {
  const open = { auth: false } as const;
  router.add(
    "POST",
    "/_test/fail",
    (req) => {
      const body = object(req.body);
      const status = optionalInteger(body, "status");
      if (status === undefined || status < 400 || status > 599) throw badJson("'status' must be an error status");
      hooks.failNext(selector(body), {
        status,
        count: optionalInteger(body, "count"),
        errcode: optionalString(body, "errcode"),
        error: optionalString(body, "error"),
      });
      return { json: {} };
    },
    open,
  );

  router.add(
    "POST",
    "/_test/delay",
    (req) => {
      const body = object(req.body);
      const ms = optionalInteger(body, "ms");
      if (ms === undefined || ms < 0) throw badJson("'ms' must be a non-negative integer");
      hooks.delay(selector(body), ms, optionalInteger(body, "count"));
      return { json: {} };
    },
    open,
  );

  router.add(
    "POST",
    "/_test/reset",
    () => {
      hooks.reset();
      return { json: {} };
    },
    open,
  );

  const mediaUri = (params: Record<string, string>): string => {
    if (params.serverName !== serverName) throw notFound("Not found");
    return `mxc://${params.serverName}/${params.mediaId}`;
  };
  router.add(
    "DELETE",
    "/_test/media/{serverName}/{mediaId}",
    (req) => {
      if (!hooks.deleteMedia(mediaUri(req.params))) throw notFound("Not found");
      return { json: {} };
    },
    open,
  );
  router.add(
    "PUT",
    "/_test/media/{serverName}/{mediaId}",
    (req) => {
      if (!hooks.alterMedia(mediaUri(req.params), req.raw)) throw notFound("Not found");
      return { json: {} };
    },
    { auth: false, body: "raw" },
  );

  router.add(
    "POST",
    "/_test/revoke",
    (req) => {
      if (!hooks.revokeToken(requiredString(object(req.body), "access_token"))) throw notFound("Unknown token");
      return { json: {} };
    },
    open,
  );

  router.add(
    "GET",
    "/_test/rooms/{roomId}/events",
    (req) => {
      const events = hooks.roomEvents(req.params.roomId!);
      if (!events) throw notFound("Unknown room");
      return { json: { events } };
    },
    open,
  );

  router.add("GET", "/_test/requests", () => ({ json: { requests: hooks.requests() } }), open);
  router.add(
    "DELETE",
    "/_test/requests",
    () => {
      hooks.clearRequests();
      return { json: {} };
    },
    open,
  );
}
