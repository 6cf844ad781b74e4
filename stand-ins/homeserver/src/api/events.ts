// Room events: send, state, redact, one event by id, members and paging through history.
import { badJson, forbidden, invalidParam, notFound } from "../http/errors";
import type { Request, Router } from "../http/router";
import { isObject, object, optionalString, queryInteger } from "../http/validate";
import { clientEvent } from "../state/clientEvent";
import { lazyLoadingOf } from "../state/filters";
import { members, page } from "../state/history";
import type { Room } from "../state/room";
import type { Services } from "../state/services";
import { parsePaginationToken } from "../state/tokens";

const V3 = "/_matrix/client/v3";
const MAX_PAGE = 1000;

export function addEventRoutes(router: Router, s: Services): void {
  router.add("PUT", `${V3}/rooms/{roomId}/send/{eventType}/{txnId}`, (req) => {
    const { roomId, eventType, txnId } = req.params as Record<string, string>;
    return { json: { event_id: s.roomOps.send(req.session, roomId, eventType, object(req.body), txnId) } };
  });

  const putState = (req: Request): { json: unknown } => {
    const { roomId, eventType } = req.params as Record<string, string>;
    const eventId = s.roomOps.setState(req.session, roomId, eventType, req.params.stateKey ?? "", object(req.body));
    return { json: { event_id: eventId } };
  };
  router.add("PUT", `${V3}/rooms/{roomId}/state/{eventType}/{stateKey}`, putState);
  router.add("PUT", `${V3}/rooms/{roomId}/state/{eventType}`, putState);

  const getState = (req: Request): { json: unknown } => {
    const room = visibleRoom(s, req);
    // Someone who left sees the state as it was when they left.
    const at = room.horizon(req.session.userId) + 1;
    const stored = room.stateEventBefore(req.params.eventType!, req.params.stateKey ?? "", at);
    if (!stored) throw notFound("Event not found");
    return { json: stored.event.content };
  };
  router.add("GET", `${V3}/rooms/{roomId}/state/{eventType}/{stateKey}`, getState);
  router.add("GET", `${V3}/rooms/{roomId}/state/{eventType}`, getState);

  router.add("GET", `${V3}/rooms/{roomId}/state`, (req) => {
    const room = visibleRoom(s, req);
    const at = room.horizon(req.session.userId) + 1;
    return { json: room.stateBefore(at).map((e) => clientEvent(e, req.session, true)) };
  });

  router.add("PUT", `${V3}/rooms/{roomId}/redact/{eventId}/{txnId}`, (req) => {
    const { roomId, eventId, txnId } = req.params as Record<string, string>;
    const reason = optionalString(object(req.body), "reason");
    return { json: { event_id: s.roomOps.redact(req.session, roomId, eventId, txnId, reason) } };
  });

  router.add("GET", `${V3}/rooms/{roomId}/event/{eventId}`, (req) => {
    const room = visibleRoom(s, req);
    const stored = room.event(req.params.eventId!);
    if (!stored || !room.canSee(req.session.userId, stored.index)) throw notFound("Event not found");
    return { json: clientEvent(stored, req.session, true) };
  });

  router.add("GET", `${V3}/rooms/{roomId}/members`, (req) => {
    const room = visibleRoom(s, req);
    const horizon = room.horizon(req.session.userId) + 1;
    const atParam = req.query.get("at");
    const at = atParam
      ? Math.min(
          parsePaginationToken(atParam, (p) => room.indexAtPos(p)),
          horizon,
        )
      : horizon;
    const chunk = members(
      room,
      req.session,
      at,
      req.query.get("membership") ?? undefined,
      req.query.get("not_membership") ?? undefined,
    );
    return { json: { chunk } };
  });

  router.add("GET", `${V3}/rooms/{roomId}/joined_members`, (req) => {
    const room = s.roomOps.joinedRoom(req.session.userId, req.params.roomId!);
    const joined: Record<string, unknown> = {};
    for (const userId of room.members("join")) {
      const content = room.memberEvent(userId)!.event.content;
      joined[userId] = { display_name: content.displayname ?? null, avatar_url: content.avatar_url ?? null };
    }
    return { json: { joined } };
  });

  router.add("GET", `${V3}/rooms/{roomId}/messages`, (req) => {
    const room = visibleRoom(s, req);
    const dir = req.query.get("dir") ?? "b";
    if (dir !== "b" && dir !== "f") throw invalidParam("'dir' must be 'b' or 'f'");
    const fromParam = req.query.get("from");
    const toParam = req.query.get("to");
    const index = (token: string): number => parsePaginationToken(token, (p) => room.indexAtPos(p));
    const from = fromParam ? index(fromParam) : dir === "b" ? room.events.length : 0;
    const limit = Math.min(Math.max(queryInteger(req.query, "limit", 10), 1), MAX_PAGE);
    const response = page(room, req.session, {
      from,
      dir,
      limit,
      to: toParam ? index(toParam) : undefined,
      lazyLoadMembers: lazyLoadingOf(filterParam(req.query.get("filter"))),
    });
    if (fromParam) response.start = fromParam;
    return { json: response };
  });
}

/** A room the user is or was in: one they never joined is M_FORBIDDEN. */
function visibleRoom(s: Services, req: Request): Room {
  const room = s.roomOps.room(req.params.roomId!);
  if (room.horizon(req.session.userId) < 0 || room.membership(req.session.userId) === "invite") {
    throw forbidden(`User ${req.session.userId} is not in room ${room.roomId}`);
  }
  return room;
}

function filterParam(param: string | null): Record<string, unknown> {
  if (!param) return {};
  let parsed: unknown;
  try {
    parsed = JSON.parse(param);
  } catch {
    throw badJson("The filter is not valid JSON");
  }
  if (!isObject(parsed)) throw badJson("The filter must be a JSON object");
  return parsed;
}
