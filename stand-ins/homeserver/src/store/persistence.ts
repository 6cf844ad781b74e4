// Writes the homeserver's state through to its database: changes are marked as they happen and
// committed together, in one transaction, before the answer that follows them goes out.
import { mkdirSync, renameSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { DatabaseSync, StatementSync } from "node:sqlite";
import type { Device, User } from "../state/accounts";
import type { MediaFile } from "../state/media";
import type { Room, StoredEvent } from "../state/room";
import { backupDoc, deviceDoc, userDoc } from "./documents";

/** An event as stored: the redaction that stripped it is named by id. */
export interface EventDoc {
  index: number;
  pos: number;
  event: StoredEvent["event"];
  txn?: StoredEvent["txn"];
  redactedBy?: string;
}

export class Persistence {
  private readonly users = new Set<User>();
  private readonly devices = new Set<Device>();
  private readonly removedDevices: [string, string][] = [];
  private readonly backups = new Set<User>();
  private readonly rooms = new Set<Room>();
  private readonly events = new Map<StoredEvent, Room>();
  private readonly deviceListChanges: [number, string][] = [];
  private readonly media: [string, string, MediaFile][] = [];
  /** The stream positions last committed. */
  private written = "";
  private scheduled = false;
  private readonly statements: Record<string, StatementSync>;

  constructor(
    readonly db: DatabaseSync,
    /** Where media files go; undefined keeps them in memory only, as the database is then. */
    private readonly mediaDir: string | undefined,
    /** The stream positions, committed with every change so that sync tokens stay valid after a restart. */
    private readonly positions: () => { pos: number; toDevicePos: number },
  ) {
    const prepare = (sql: string) => db.prepare(sql);
    this.statements = {
      user: prepare("INSERT OR REPLACE INTO users (user_id, doc) VALUES (?, ?)"),
      device: prepare("INSERT OR REPLACE INTO devices (user_id, device_id, doc) VALUES (?, ?, ?)"),
      removeDevice: prepare("DELETE FROM devices WHERE user_id = ? AND device_id = ?"),
      backup: prepare("INSERT OR REPLACE INTO backups (user_id, doc) VALUES (?, ?)"),
      room: prepare("INSERT OR REPLACE INTO rooms (room_id, version, receipts) VALUES (?, ?, ?)"),
      event: prepare("INSERT OR REPLACE INTO events (room_id, idx, doc) VALUES (?, ?, ?)"),
      deviceListChange: prepare("INSERT INTO device_list_changes (pos, user_id) VALUES (?, ?)"),
      media: prepare("INSERT INTO media (media_id, owner, content_type, filename) VALUES (?, ?, ?, ?)"),
      meta: prepare("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)"),
    };
    if (mediaDir) mkdirSync(mediaDir, { recursive: true });
  }

  user(user: User): void {
    this.users.add(user);
    this.schedule();
  }

  device(device: Device): void {
    this.devices.add(device);
    this.schedule();
  }

  deviceRemoved(device: Device): void {
    this.devices.delete(device);
    this.removedDevices.push([device.userId, device.deviceId]);
    this.schedule();
  }

  backup(user: User): void {
    this.backups.add(user);
    this.schedule();
  }

  /** A room's own row (its version and receipts). */
  room(room: Room): void {
    this.rooms.add(room);
    this.schedule();
  }

  /** An event appended, or changed by a redaction. */
  event(room: Room, stored: StoredEvent): void {
    this.events.set(stored, room);
    this.schedule();
  }

  deviceListChange(pos: number, userId: string): void {
    this.deviceListChanges.push([pos, userId]);
    this.schedule();
  }

  /** A new file: its bytes are on disk (named by the id alone) before its row is committed. */
  mediaStored(mediaId: string, owner: string, file: MediaFile): void {
    if (this.mediaDir) {
      const path = join(this.mediaDir, mediaId);
      writeFileSync(`${path}.part`, file.bytes);
      renameSync(`${path}.part`, path);
    }
    this.media.push([mediaId, owner, file]);
    this.schedule();
  }

  mediaPath(mediaId: string): string | undefined {
    return this.mediaDir && join(this.mediaDir, mediaId);
  }

  /** A stream position was handed out, maybe for something that is not stored (typing): it is, all the same. */
  advanced(): void {
    this.schedule();
  }

  /** Commits everything marked so far in one transaction. */
  flush(): void {
    this.scheduled = false;
    const positions = JSON.stringify(this.positions());
    if (!this.pending() && positions === this.written) return;
    const s = this.statements;
    this.db.exec("BEGIN");
    try {
      for (const user of this.users) s.user!.run(user.userId, userDoc(user));
      for (const [userId, deviceId] of this.removedDevices) s.removeDevice!.run(userId, deviceId);
      for (const device of this.devices) s.device!.run(device.userId, device.deviceId, deviceDoc(device));
      for (const user of this.backups) s.backup!.run(user.userId, backupDoc(user.backup));
      for (const room of this.rooms) s.room!.run(room.roomId, room.version, JSON.stringify([...room.receipts.values()]));
      for (const [stored, room] of this.events) s.event!.run(room.roomId, stored.index, JSON.stringify(eventDoc(stored)));
      for (const [pos, userId] of this.deviceListChanges) s.deviceListChange!.run(pos, userId);
      for (const [id, owner, file] of this.media) s.media!.run(id, owner, file.contentType, file.filename ?? null);
      s.meta!.run("stream", positions);
      this.db.exec("COMMIT");
    } catch (error) {
      this.db.exec("ROLLBACK");
      throw error;
    }
    this.users.clear();
    this.devices.clear();
    this.removedDevices.length = 0;
    this.backups.clear();
    this.rooms.clear();
    this.events.clear();
    this.deviceListChanges.length = 0;
    this.media.length = 0;
    this.written = positions;
  }

  close(): void {
    this.flush();
    this.db.close();
  }

  private pending(): boolean {
    const counts = [this.users.size, this.devices.size, this.removedDevices.length, this.backups.size];
    counts.push(this.rooms.size, this.events.size, this.deviceListChanges.length, this.media.length);
    return counts.some((n) => n > 0);
  }

  /** Changes made outside a request (timers, test hooks) are committed at the end of their turn. */
  private schedule(): void {
    if (this.scheduled) return;
    this.scheduled = true;
    queueMicrotask(() => {
      if (this.scheduled) this.flush();
    });
  }
}

export function eventDoc(stored: StoredEvent): EventDoc {
  const doc: EventDoc = { index: stored.index, pos: stored.pos, event: stored.event };
  if (stored.txn) doc.txn = stored.txn;
  if (stored.redactedBy) doc.redactedBy = stored.redactedBy.event.event_id;
  return doc;
}
