// The homeserver's SQLite database: one file in the data folder (or in memory), its schema made or
// migrated to the current version at start; a database written by a newer version is refused.
import { createRequire } from "node:module";
import type { DatabaseSync } from "node:sqlite";

/** The schema this code reads and writes. */
export const SCHEMA_VERSION = 1;

/** The statements that take a database from version N to N+1, at index N. */
const MIGRATIONS: string[] = [
  `CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
   CREATE TABLE users (user_id TEXT PRIMARY KEY, doc TEXT NOT NULL);
   CREATE TABLE devices (user_id TEXT NOT NULL, device_id TEXT NOT NULL, doc TEXT NOT NULL,
     PRIMARY KEY (user_id, device_id));
   CREATE TABLE backups (user_id TEXT PRIMARY KEY, doc TEXT NOT NULL);
   CREATE TABLE rooms (room_id TEXT PRIMARY KEY, version TEXT NOT NULL, receipts TEXT NOT NULL);
   CREATE TABLE events (room_id TEXT NOT NULL, idx INTEGER NOT NULL, doc TEXT NOT NULL,
     PRIMARY KEY (room_id, idx));
   CREATE TABLE device_list_changes (pos INTEGER PRIMARY KEY, user_id TEXT NOT NULL);
   CREATE TABLE media (media_id TEXT PRIMARY KEY, owner TEXT NOT NULL, content_type TEXT NOT NULL, filename TEXT);`,
];

export class NewerDatabaseError extends Error {}

/** Node's SQLite module, loaded without its "experimental" warning, which would only alarm our users. */
function sqlite(): typeof import("node:sqlite") {
  const emit = process.emitWarning;
  process.emitWarning = ((warning: string | Error, ...rest: unknown[]) => {
    const type = typeof rest[0] === "string" ? rest[0] : (rest[0] as { type?: string } | undefined)?.type;
    if (type === "ExperimentalWarning" && String(warning).includes("SQLite")) return;
    (emit as (...args: unknown[]) => void).call(process, warning, ...rest);
  }) as typeof process.emitWarning;
  try {
    return createRequire(import.meta.url)("node:sqlite") as typeof import("node:sqlite");
  } finally {
    process.emitWarning = emit;
  }
}

/** Opens (or makes) the database at `file`, or one in memory without a file, at the current schema. */
export function openDatabase(file: string | undefined): DatabaseSync {
  const db = new (sqlite().DatabaseSync)(file ?? ":memory:");
  try {
    // WAL: a commit is on disk before its answer goes out, and a killed process loses nothing committed.
    db.exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON;");
    migrate(db, file ?? "the in-memory database");
    return db;
  } catch (error) {
    db.close();
    throw error;
  }
}

function migrate(db: DatabaseSync, name: string): void {
  const version = (db.prepare("PRAGMA user_version").get() as { user_version: number }).user_version;
  if (version > SCHEMA_VERSION) {
    throw new NewerDatabaseError(
      `${name} was written by a newer homeserver (schema ${version}; this one knows ${SCHEMA_VERSION}); it is left untouched`,
    );
  }
  for (let step = version; step < SCHEMA_VERSION; step++) {
    db.exec("BEGIN IMMEDIATE");
    try {
      db.exec(MIGRATIONS[step]!);
      db.exec(`PRAGMA user_version = ${step + 1}`);
      db.exec("COMMIT");
    } catch (error) {
      db.exec("ROLLBACK");
      throw error;
    }
  }
}
