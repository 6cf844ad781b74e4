// Versions, capabilities, TURN servers, push rules, filters and account data.
import { MatrixError, forbidden, invalidParam, notFound } from "../http/errors";
import type { Request, Router } from "../http/router";
import { object } from "../http/validate";
import { storeFilter } from "../state/filters";
import { ROOM_VERSION } from "../state/rooms";
import type { Services } from "../state/services";
import { defaultPushRules } from "./pushRules";

const V3 = "/_matrix/client/v3";
export const SPEC_VERSIONS = Array.from({ length: 12 }, (_, i) => `v1.${i + 1}`);
/** Account data types that only their own endpoints may change. */
const SERVER_MANAGED_TYPES = new Set(["m.fully_read", "m.push_rules"]);

export function addClientRoutes(router: Router, s: Services): void {
  router.add("GET", "/_matrix/client/versions", () => ({ json: { versions: SPEC_VERSIONS, unstable_features: {} } }), {
    auth: false,
  });

  router.add("GET", `${V3}/capabilities`, () => ({
    json: {
      capabilities: {
        "m.change_password": { enabled: false },
        "m.set_displayname": { enabled: false },
        "m.set_avatar_url": { enabled: false },
        "m.3pid_changes": { enabled: false },
        "m.room_versions": { default: ROOM_VERSION, available: { [ROOM_VERSION]: "stable" } },
      },
    },
  }));

  // No TURN server here: a homeserver with none configured answers with an empty object, and clients go on
  // without one rather than logging the request as failed.
  router.add("GET", `${V3}/voip/turnServer`, () => ({ json: {} }));

  router.add("GET", `${V3}/pushrules/`, (req) => ({ json: defaultPushRules(req.session.userId) }));

  router.add("POST", `${V3}/user/{userId}/filter`, (req) => {
    ownUser(req);
    return { json: { filter_id: storeFilter(s.accounts.user(req.session), object(req.body)) } };
  });

  router.add("GET", `${V3}/user/{userId}/filter/{filterId}`, (req) => {
    ownUser(req);
    const filter = s.accounts.user(req.session).filters.get(req.params.filterId!);
    if (!filter) throw notFound("No such filter");
    return { json: filter };
  });

  router.add("PUT", `${V3}/user/{userId}/account_data/{type}`, (req) => {
    ownUser(req);
    const type = writableType(req);
    s.accountData.setGlobal(s.accounts.user(req.session), type, object(req.body));
    return { json: {} };
  });

  router.add("GET", `${V3}/user/{userId}/account_data/{type}`, (req) => {
    ownUser(req);
    const data = s.accounts.user(req.session).accountData.get(req.params.type!);
    if (!data) throw notFound("Account data not found");
    return { json: data.content };
  });

  router.add("PUT", `${V3}/user/{userId}/rooms/{roomId}/account_data/{type}`, (req) => {
    ownUser(req);
    const roomId = roomIdParam(req);
    const type = writableType(req);
    s.accountData.setRoom(s.accounts.user(req.session), roomId, type, object(req.body));
    return { json: {} };
  });

  router.add("GET", `${V3}/user/{userId}/rooms/{roomId}/account_data/{type}`, (req) => {
    ownUser(req);
    const data = s.accounts.user(req.session).roomAccountData.get(roomIdParam(req))?.get(req.params.type!);
    if (!data) throw notFound("Room account data not found");
    return { json: data.content };
  });
}

function ownUser(req: Request): void {
  if (req.params.userId !== req.session.userId) throw forbidden("You may only use your own account");
}

function writableType(req: Request): string {
  const type = req.params.type!;
  if (SERVER_MANAGED_TYPES.has(type)) {
    throw new MatrixError(405, "M_BAD_JSON", `${type} can't be set through account data`);
  }
  return type;
}

function roomIdParam(req: Request): string {
  const roomId = req.params.roomId!;
  if (!/^![^:]+:.+$/.test(roomId)) throw invalidParam(`${roomId} is not a room id`);
  return roomId;
}
