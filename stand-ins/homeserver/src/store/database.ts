// The homeserver's database schema: the statements that take each version to the next.
import type { DatabaseSync } from "node:sqlite";
import { openDatabase as open } from "@ambrel/protocol/src/database";

/** At index N, the statements that take a database from schema N to N + 1. */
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

/** The schema this code reads and writes. */
export const SCHEMA_VERSION = MIGRATIONS.length;

/** Opens the homeserver's database file, or one in memory without a file. */
export function openDatabase(file: string | undefined): DatabaseSync {
  return open(file, MIGRATIONS, "homeserver");
}
