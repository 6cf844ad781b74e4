// One user's server-side room-key backup: versions, their keys and the etag that moves on every upload.
import type { Json } from "../http/validate";
import { MatrixError, notFound } from "../http/errors";

export interface BackupVersion {
  version: string;
  algorithm: string;
  authData: Json;
  /** room id → session id → the backed-up key data. */
  rooms: Map<string, Map<string, Json>>;
  etag: number;
}

export class BackupStore {
  private readonly versions = new Map<string, BackupVersion>();
  private lastVersion = 0;

  create(algorithm: string, authData: Json): string {
    const version = String(++this.lastVersion);
    this.versions.set(version, { version, algorithm, authData, rooms: new Map(), etag: 0 });
    return version;
  }

  /** The newest version that was not deleted. */
  current(): BackupVersion | undefined {
    let newest: BackupVersion | undefined;
    for (const v of this.versions.values()) if (!newest || Number(v.version) > Number(newest.version)) newest = v;
    return newest;
  }

  get(version: string): BackupVersion {
    const found = this.versions.get(version);
    if (!found) throw notFound("Unknown backup version");
    return found;
  }

  delete(version: string): void {
    this.get(version);
    this.versions.delete(version);
  }

  /** The version that uploads must name: it must exist and be the current one. */
  writable(version: string): BackupVersion {
    const found = this.get(version);
    const current = this.current();
    if (found !== current) {
      throw new MatrixError(403, "M_WRONG_ROOM_KEYS_VERSION", "Wrong backup version.", {
        current_version: current?.version,
      });
    }
    return found;
  }

  /** Stores keys, keeping a stored key when it is the better one; the etag moves on every upload. */
  put(backup: BackupVersion, rooms: Map<string, Map<string, Json>>): void {
    for (const [roomId, sessions] of rooms) {
      let stored = backup.rooms.get(roomId);
      if (!stored) backup.rooms.set(roomId, (stored = new Map()));
      for (const [sessionId, data] of sessions) {
        const old = stored.get(sessionId);
        if (!old || isBetterKey(data, old)) stored.set(sessionId, data);
      }
    }
    backup.etag++;
  }

  /** Everything held, for storing. */
  contents(): { lastVersion: number; versions: BackupVersion[] } {
    return { lastVersion: this.lastVersion, versions: [...this.versions.values()] };
  }

  /** A store holding what `contents` gave. */
  static from(lastVersion: number, versions: BackupVersion[]): BackupStore {
    const store = new BackupStore();
    store.lastVersion = lastVersion;
    for (const v of versions) store.versions.set(v.version, v);
    return store;
  }

  count(backup: BackupVersion): number {
    let total = 0;
    for (const sessions of backup.rooms.values()) total += sessions.size;
    return total;
  }
}

/** A verified key beats an unverified one, then a lower first message index, then fewer forwards. */
function isBetterKey(next: Json, old: Json): boolean {
  const verified = (k: Json): boolean => k.is_verified === true;
  if (verified(next) !== verified(old)) return verified(next);
  const num = (k: Json, key: string): number => (typeof k[key] === "number" ? (k[key] as number) : Infinity);
  const index = num(next, "first_message_index") - num(old, "first_message_index");
  if (index !== 0) return index < 0;
  return num(next, "forwarded_count") < num(old, "forwarded_count");
}
