// Rebuilds the homeserver's state from its database at start.
import { readFileSync } from "node:fs";
import type { Receipt } from "../state/room";
import type { Services } from "../state/services";
import { backupFrom, deviceFrom, userFrom } from "./documents";
import { BackupStore } from "../state/backup";
import type { EventDoc, Persistence } from "./persistence";

type Row = Record<string, string | number | null>;

export function restore(s: Services, persistence: Persistence): void {
  const { db } = persistence;
  const all = (sql: string): Row[] => db.prepare(sql).all() as Row[];

  const positions = db.prepare("SELECT value FROM meta WHERE key = 'stream'").get() as Row | undefined;
  if (positions) Object.assign(s.stream, JSON.parse(String(positions.value)) as { pos: number; toDevicePos: number });

  const backups = new Map(all("SELECT user_id, doc FROM backups").map((r) => [String(r.user_id), String(r.doc)]));
  const devices = new Map<string, ReturnType<typeof deviceFrom>[]>();
  for (const row of all("SELECT user_id, doc FROM devices ORDER BY rowid")) {
    const list = devices.get(String(row.user_id)) ?? [];
    list.push(deviceFrom(String(row.doc)));
    devices.set(String(row.user_id), list);
  }
  for (const row of all("SELECT user_id, doc FROM users ORDER BY rowid")) {
    const userId = String(row.user_id);
    const backup = backups.has(userId) ? backupFrom(backups.get(userId)!) : new BackupStore();
    s.accounts.restore(userFrom(String(row.doc), backup), devices.get(userId) ?? []);
  }

  const events = new Map<string, EventDoc[]>();
  for (const row of all("SELECT room_id, doc FROM events ORDER BY room_id, idx")) {
    const list = events.get(String(row.room_id)) ?? [];
    list.push(JSON.parse(String(row.doc)) as EventDoc);
    events.set(String(row.room_id), list);
  }
  for (const row of all("SELECT room_id, version, receipts FROM rooms ORDER BY rowid")) {
    const roomId = String(row.room_id);
    s.rooms.restore(roomId, String(row.version), events.get(roomId) ?? [], JSON.parse(String(row.receipts)) as Receipt[]);
  }

  s.deviceLists.restore(
    all("SELECT pos, user_id FROM device_list_changes ORDER BY pos").map((r) => ({
      pos: Number(r.pos),
      userId: String(r.user_id),
    })),
  );

  for (const row of all("SELECT media_id, owner, content_type, filename FROM media")) {
    const mediaId = String(row.media_id);
    const path = persistence.mediaPath(mediaId);
    if (!path) continue;
    const file = {
      bytes: readFileSync(path),
      contentType: String(row.content_type),
      ...(row.filename === null ? {} : { filename: String(row.filename) }),
    };
    s.media.restore(mediaId, String(row.owner), file);
  }
}
