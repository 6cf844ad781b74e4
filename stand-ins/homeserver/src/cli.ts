// Reads the homeserver's command line into its options, with a clear error for every bad flag.
import { resolve } from "node:path";
import { parseArgs } from "node:util";
import type { HomeserverOptions } from "./server";

export const USAGE = `usage: npm run -w stand-ins/homeserver start -- [flags]
  --port N                  port on 127.0.0.1 (default 8008; 0 picks a free one)
  --server-name NAME        the server name in user, room and media ids (default localhost)
  --registration-token T    the secret registration asks for (or HOMESERVER_REGISTRATION_TOKEN);
                            without one, registration is closed
  --data-dir DIR            keep the database and media in this folder (made if missing);
                            without it, everything is in memory and lost at exit
  --admin                   serve the test hooks under /_test/
  --help                    this text`;

export class UsageError extends Error {}

/** Options from the arguments; undefined when help was asked for. */
export function parseFlags(argv: string[], env: NodeJS.ProcessEnv): HomeserverOptions | undefined {
  let values;
  try {
    ({ values } = parseArgs({
      args: argv,
      strict: true,
      allowPositionals: false,
      options: {
        port: { type: "string", default: "8008" },
        "server-name": { type: "string", default: "localhost" },
        "registration-token": { type: "string" },
        "data-dir": { type: "string" },
        admin: { type: "boolean", default: false },
        help: { type: "boolean", default: false },
      },
    }));
  } catch (err) {
    throw new UsageError((err as Error).message);
  }
  if (values.help) return undefined;
  const port = Number(values.port);
  if (!/^\d+$/.test(values.port) || port > 65535) throw new UsageError(`--port must be a port number, not "${values.port}"`);
  return {
    port,
    serverName: values["server-name"],
    // The environment keeps the secret out of process listings; the flag is there for quick local runs.
    registrationToken: values["registration-token"] || env.HOMESERVER_REGISTRATION_TOKEN || undefined,
    admin: values.admin,
    ...(values["data-dir"] ? { dataDir: resolve(values["data-dir"]) } : {}),
  };
}
