// Server-side key backup: versions and the backed-up room keys.
import { badJson, invalidParam, missingParam, notFound } from "../http/errors";
import type { Request, Router } from "../http/router";
import { isObject, object, requiredString, type Json } from "../http/validate";
import type { BackupStore, BackupVersion } from "../state/backup";
import type { Services } from "../state/services";

const V3 = "/_matrix/client/v3";

export function addBackupRoutes(router: Router, s: Services): void {
  const store = (req: Request): BackupStore => s.accounts.user(req.session).backup;
  const info = (backups: BackupStore, v: BackupVersion): Json => ({
    algorithm: v.algorithm,
    auth_data: v.authData,
    version: v.version,
    count: backups.count(v),
    etag: String(v.etag),
  });

  router.add("POST", `${V3}/room_keys/version`, (req) => {
    const body = object(req.body);
    const algorithm = requiredString(body, "algorithm");
    if (!isObject(body.auth_data)) throw badJson("'auth_data' must be an object");
    return { json: { version: store(req).create(algorithm, body.auth_data) } };
  });

  router.add("GET", `${V3}/room_keys/version`, (req) => {
    const backups = store(req);
    const current = backups.current();
    if (!current) throw notFound("No current backup version");
    return { json: info(backups, current) };
  });

  router.add("GET", `${V3}/room_keys/version/{version}`, (req) => {
    const backups = store(req);
    return { json: info(backups, backups.get(req.params.version!)) };
  });

  router.add("PUT", `${V3}/room_keys/version/{version}`, (req) => {
    const body = object(req.body);
    const backup = store(req).get(req.params.version!);
    if (body.version !== undefined && body.version !== backup.version) {
      throw invalidParam("The version in the body differs from the one in the path");
    }
    if (requiredString(body, "algorithm") !== backup.algorithm) {
      throw invalidParam("A backup's algorithm can't change");
    }
    if (!isObject(body.auth_data)) throw badJson("'auth_data' must be an object");
    backup.authData = body.auth_data;
    return { json: {} };
  });

  router.add("DELETE", `${V3}/room_keys/version/{version}`, (req) => {
    store(req).delete(req.params.version!);
    return { json: {} };
  });

  const putKeys = (req: Request, rooms: Map<string, Map<string, Json>>): { json: unknown } => {
    const backups = store(req);
    const backup = backups.writable(versionParam(req));
    backups.put(backup, rooms);
    return { json: { etag: String(backup.etag), count: backups.count(backup) } };
  };
  // Backups arrive in batches of many sessions.
  const bulk = { body: "bulk" } as const;
  router.add(
    "PUT",
    `${V3}/room_keys/keys`,
    (req) => {
      const body = object(req.body);
      if (!isObject(body.rooms)) throw badJson("'rooms' must be an object");
      const rooms = new Map<string, Map<string, Json>>();
      for (const [roomId, room] of Object.entries(body.rooms)) rooms.set(roomId, sessions(room));
      return putKeys(req, rooms);
    },
    bulk,
  );
  router.add(
    "PUT",
    `${V3}/room_keys/keys/{roomId}`,
    (req) => putKeys(req, new Map([[req.params.roomId!, sessions(req.body)]])),
    bulk,
  );
  router.add("PUT", `${V3}/room_keys/keys/{roomId}/{sessionId}`, (req) =>
    putKeys(req, new Map([[req.params.roomId!, new Map([[req.params.sessionId!, keyData(req.body)]])]])),
  );

  const readable = (req: Request): BackupVersion => store(req).get(versionParam(req));
  router.add("GET", `${V3}/room_keys/keys`, (req) => {
    const rooms: Json = {};
    for (const [roomId, room] of readable(req).rooms) rooms[roomId] = { sessions: Object.fromEntries(room) };
    return { json: { rooms } };
  });
  router.add("GET", `${V3}/room_keys/keys/{roomId}`, (req) => ({
    json: { sessions: Object.fromEntries(readable(req).rooms.get(req.params.roomId!) ?? []) },
  }));
  router.add("GET", `${V3}/room_keys/keys/{roomId}/{sessionId}`, (req) => {
    const key = readable(req).rooms.get(req.params.roomId!)?.get(req.params.sessionId!);
    if (!key) throw notFound("No room_keys found");
    return { json: key };
  });
}

function versionParam(req: Request): string {
  const version = req.query.get("version");
  if (!version) throw missingParam("version");
  return version;
}

function sessions(room: unknown): Map<string, Json> {
  if (!isObject(room) || !isObject(room.sessions)) throw badJson("Each room needs a 'sessions' object");
  return new Map(Object.entries(room.sessions).map(([id, data]) => [id, keyData(data)]));
}

function keyData(data: unknown): Json {
  if (!isObject(data) || typeof data.first_message_index !== "number" || !isObject(data.session_data)) {
    throw badJson("Key data needs 'first_message_index' and 'session_data'");
  }
  return data;
}
