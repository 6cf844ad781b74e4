// Receipts, read markers and typing notices.
import { forbidden, missingParam } from "../http/errors";
import type { Router } from "../http/router";
import { object, optionalBoolean, optionalInteger, optionalString } from "../http/validate";
import type { Services } from "../state/services";

const V3 = "/_matrix/client/v3";
const DEFAULT_TYPING_MS = 30_000;

export function addEphemeralRoutes(router: Router, s: Services): void {
  router.add("POST", `${V3}/rooms/{roomId}/receipt/{receiptType}/{eventId}`, (req) => {
    const { roomId, receiptType, eventId } = req.params as Record<string, string>;
    const threadId = optionalString(object(req.body), "thread_id");
    s.roomOps.receipt(req.session.userId, roomId, receiptType, eventId, threadId);
    return { json: {} };
  });

  router.add("POST", `${V3}/rooms/{roomId}/read_markers`, (req) => {
    const body = object(req.body);
    for (const type of ["m.fully_read", "m.read", "m.read.private"]) {
      const eventId = optionalString(body, type);
      if (eventId !== undefined) s.roomOps.receipt(req.session.userId, req.params.roomId!, type, eventId);
    }
    return { json: {} };
  });

  router.add("PUT", `${V3}/rooms/{roomId}/typing/{userId}`, (req) => {
    if (req.params.userId !== req.session.userId) throw forbidden("You may only set your own typing notice");
    const body = object(req.body);
    const typing = optionalBoolean(body, "typing");
    if (typing === undefined) throw missingParam("typing");
    const timeout = Math.max(0, optionalInteger(body, "timeout") ?? DEFAULT_TYPING_MS);
    s.roomOps.typing(req.session.userId, req.params.roomId!, typing, timeout);
    return { json: {} };
  });
}
