// Reading a stand-in's command line: strict flags, a port, and one error type for usage mistakes.
// Node-only, so it is imported by its path and not from the package's index.
import { parseArgs, type ParseArgsOptionsConfig } from "node:util";

/** A mistake on the command line: the start command prints it with the usage. */
export class UsageError extends Error {}

/** The flags' values; an unknown flag, a missing value or a stray argument is a UsageError. */
export function readFlags<T extends ParseArgsOptionsConfig>(argv: string[], options: T) {
  try {
    return parseArgs({ args: argv, strict: true, allowPositionals: false, options }).values;
  } catch (err) {
    throw new UsageError((err as Error).message);
  }
}

/** A port number from 0 to 65535 (0 picks a free one). */
export function portFlag(value: string): number {
  const port = Number(value);
  if (!/^\d+$/.test(value) || port > 65535) throw new UsageError(`--port must be a port number, not "${value}"`);
  return port;
}
