// Opening a stand-in's SQLite database (Node's own node:sqlite, without its experimental warning):
// made or migrated to the schema the code knows at start; one written by a newer version is refused.
// Node-only, so it is imported by its path and not from the package's index.
import { createRequire } from "node:module";
import type { DatabaseSync } from "node:sqlite";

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

/**
 * Opens (or makes) the database at `file`, or one in memory without a file, and brings it to the
 * schema version `migrations.length`: `migrations[n]` takes version n to n + 1, in one transaction.
 * `owner` names the program in the refusal of a newer database.
 */
export function openDatabase(file: string | undefined, migrations: readonly string[], owner: string): DatabaseSync {
  const db = new (sqlite().DatabaseSync)(file ?? ":memory:");
  try {
    // WAL: a commit is in the file before its answer goes out, and a killed process loses nothing committed.
    db.exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;");
    const version = (db.prepare("PRAGMA user_version").get() as { user_version: number }).user_version;
    if (version > migrations.length) {
      throw new NewerDatabaseError(
        `${file} was written by a newer ${owner} (schema ${version}; this one knows ${migrations.length}); it is left untouched`,
      );
    }
    for (let step = version; step < migrations.length; step++) {
      db.exec("BEGIN IMMEDIATE");
      try {
        db.exec(migrations[step]!);
        db.exec(`PRAGMA user_version = ${step + 1}`);
        db.exec("COMMIT");
      } catch (error) {
        db.exec("ROLLBACK");
        throw error;
      }
    }
    return db;
  } catch (error) {
    db.close();
    throw error;
  }
}
