// Room creation and membership: createRoom, join, invite, leave, and the rooms one has joined.
import type { Router } from "../http/router";
import { isUserId, object, optionalString, requiredString } from "../http/validate";
import { badJson } from "../http/errors";
import { parseCreateRoom } from "../state/roomOps";
import type { Services } from "../state/services";

const V3 = "/_matrix/client/v3";

export function addRoomRoutes(router: Router, s: Services): void {
  router.add("POST", `${V3}/createRoom`, (req) => {
    const request = parseCreateRoom(object(req.body));
    for (const invitee of request.invite) if (!isUserId(invitee)) throw badJson(`${invitee} is not a user id`);
    const room = s.roomOps.createRoom(req.session.userId, request);
    return { json: { room_id: room.roomId } };
  });

  const join = (roomIdOrAlias: string, userId: string): { json: unknown } => {
    const room = s.roomOps.join(userId, roomIdOrAlias);
    return { json: { room_id: room.roomId } };
  };
  router.add("POST", `${V3}/join/{roomIdOrAlias}`, (req) => join(req.params.roomIdOrAlias!, req.session.userId));
  router.add("POST", `${V3}/rooms/{roomId}/join`, (req) => join(req.params.roomId!, req.session.userId));

  router.add("POST", `${V3}/rooms/{roomId}/invite`, (req) => {
    const body = object(req.body);
    const invitee = requiredString(body, "user_id");
    if (!isUserId(invitee)) throw badJson(`${invitee} is not a user id`);
    s.roomOps.invite(req.session.userId, req.params.roomId!, invitee, optionalString(body, "reason"));
    return { json: {} };
  });

  router.add("GET", `${V3}/joined_rooms`, (req) => {
    const userId = req.session.userId;
    const joined = s.rooms.ofUser(userId).filter((room) => room.membership(userId) === "join");
    return { json: { joined_rooms: joined.map((room) => room.roomId) } };
  });

  router.add("POST", `${V3}/rooms/{roomId}/leave`, (req) => {
    s.roomOps.leave(req.session.userId, req.params.roomId!, optionalString(object(req.body), "reason"));
    return { json: {} };
  });
}
