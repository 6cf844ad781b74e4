// Starts the homeserver stand-in from the command line: --port, --server-name, --registration-token, --admin.
import { parseArgs } from "node:util";
import { startHomeserver } from "./server";

const { values } = parseArgs({
  options: {
    port: { type: "string", default: "8008" },
    "server-name": { type: "string", default: "localhost" },
    "registration-token": { type: "string" },
    admin: { type: "boolean", default: false },
  },
});

const port = Number(values.port);
if (!Number.isInteger(port) || port < 0 || port > 65535) {
  process.stderr.write(`homeserver: invalid port ${values.port}\n`);
  process.exit(2);
}

const server = await startHomeserver({
  port,
  serverName: values["server-name"],
  // The environment keeps the secret out of process listings; the option is there for quick local runs.
  registrationToken: values["registration-token"] ?? process.env.HOMESERVER_REGISTRATION_TOKEN,
  admin: values.admin,
});
process.stderr.write(`homeserver: listening on ${server.url}\n`);

for (const signal of ["SIGINT", "SIGTERM"] as const) {
  process.once(signal, () => {
    void server.close().then(() => process.exit(0));
  });
}
