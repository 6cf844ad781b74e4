// The start command: reads the flags, starts the homeserver and stops it on SIGINT or SIGTERM.
import { USAGE, UsageError, parseFlags } from "./cli";
import { startHomeserver } from "./server";

let options;
try {
  options = parseFlags(process.argv.slice(2), process.env);
} catch (err) {
  if (!(err instanceof UsageError)) throw err;
  process.stderr.write(`homeserver: ${err.message}\n${USAGE}\n`);
  process.exit(2);
}
if (!options) {
  process.stdout.write(`${USAGE}\n`);
  process.exit(0);
}

try {
  const server = await startHomeserver(options);
  const keeping = options.dataDir ? `data in ${options.dataDir}` : "in memory";
  process.stderr.write(`homeserver: listening on ${server.url} (${keeping})\n`);
  if (options.registrationToken === undefined) {
    process.stderr.write(
      "homeserver: registration is closed: no --registration-token or HOMESERVER_REGISTRATION_TOKEN was given\n",
    );
  }
  for (const signal of ["SIGINT", "SIGTERM"] as const) {
    process.once(signal, () => void server.close().then(() => process.exit(0)));
  }
} catch (err) {
  process.stderr.write(`homeserver: can't start: ${err instanceof Error ? err.message : String(err)}\n`);
  process.exit(1);
}
