// Keeps the server's state in SQLite: each part of it is one stored document, written again whenever
// it changed, all in one transaction before the answer that follows the change goes out.
import { chmodSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import type { DatabaseSync, StatementSync } from "node:sqlite";
import { openDatabase } from "@ambrel/protocol/src/database";
import { decode, encode } from "./codec";

/** A part of the state that can be stored and taken back. */
export interface Stored {
  /** Everything that must outlast a restart, as plain records with Maps and Sets. */
  save(): unknown;
  /** Takes back what `save` gave, at start. */
  load(doc: unknown): void;
}

const MIGRATIONS = ["CREATE TABLE parts (name TEXT PRIMARY KEY, doc TEXT NOT NULL);"];

export const SCHEMA_VERSION = MIGRATIONS.length;

export class KsdStore {
  private readonly parts = new Map<string, { part: Stored; written: string }>();
  private readonly db: DatabaseSync;
  private readonly put: StatementSync;
  private readonly stored: Map<string, string>;

  /** Opens the database in `dataDir` (made, private to this user, if missing), or one in memory. */
  constructor(dataDir: string | undefined) {
    if (dataDir) {
      mkdirSync(dataDir, { recursive: true, mode: 0o700 });
      chmodSync(dataDir, 0o700);
    }
    this.db = openDatabase(dataDir && join(dataDir, "ksd.sqlite"), MIGRATIONS, "server stand-in");
    this.put = this.db.prepare("INSERT OR REPLACE INTO parts (name, doc) VALUES (?, ?)");
    const rows = this.db.prepare("SELECT name, doc FROM parts").all() as { name: string; doc: string }[];
    this.stored = new Map(rows.map((row) => [row.name, row.doc]));
  }

  /** Registers a part under its name, and hands it what was stored of it. */
  add(name: string, part: Stored): void {
    const doc = this.stored.get(name);
    if (doc !== undefined) part.load(decode(doc));
    // A part never stored is written at the first commit, even unchanged.
    this.parts.set(name, { part, written: doc ?? "" });
  }

  /** Writes every part that changed since it was last written, in one transaction. */
  commit(): void {
    const changed: [string, string, { written: string }][] = [];
    for (const [name, entry] of this.parts) {
      const doc = encode(entry.part.save());
      if (doc !== entry.written) changed.push([name, doc, entry]);
    }
    if (changed.length === 0) return;
    this.db.exec("BEGIN");
    try {
      for (const [name, doc] of changed) this.put.run(name, doc);
      this.db.exec("COMMIT");
    } catch (error) {
      this.db.exec("ROLLBACK");
      throw error;
    }
    for (const [, doc, entry] of changed) entry.written = doc;
  }

  close(): void {
    this.commit();
    this.db.close();
  }
}
