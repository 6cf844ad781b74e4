// The start command: reads the flags, starts the server and stops it on SIGINT or SIGTERM.

import { USAGE, UsageError, parseFlags } from "./cli";
import { startKsd } from "./server";

let options;
try {
  options = parseFlags(process.argv.slice(2), process.env);
} catch (err) {
  if (!(err instanceof UsageError)) throw err;
  process.stderr.write(`ksd: ${err.message}\n${USAGE}\n`);
  process.exit(2);
}
if (!options) {
  process.stdout.write(`${USAGE}\n`);
  process.exit(0);
}

try {
  const server = await startKsd(options);
  const notes = [options.dataDir ? `data in ${options.dataDir}` : "in memory", ...(options.dev ? ["development routes on"] : [])];
  process.stderr.write(`ksd: listening on ${server.url} (${notes.join(", ")})\n`);
  for (const signal of ["SIGINT", "SIGTERM"] as const) {
    process.once(signal, () => void server.close().then(() => process.exit(0)));
  }
} catch (err) {
  process.stderr.write(`ksd: can't start: ${err instanceof Error ? err.message : String(err)}\n`);
  process.exit(1);
}
