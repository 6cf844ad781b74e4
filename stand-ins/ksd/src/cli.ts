// Reads the command line into the server's options, with a clear error for every bad flag.

import { resolve } from "node:path";
import type { ProviderId } from "@ambrel/protocol";
import { UsageError, portFlag, readFlags } from "@ambrel/protocol/src/commandLine";
import { ALL_PROVIDERS, DEFAULT_WEB_ORIGINS } from "./options";
import type { KsdOptions } from "./options";
import { isOrigin } from "./returns";

export const USAGE = `usage: npm run -w stand-ins/ksd start -- [flags]
  --port N                  port on 127.0.0.1 (default 8787; 0 picks a free one)
  --homeserver URL          the Matrix homeserver to provision people on (default http://127.0.0.1:8008)
  --homeserver-public URL   the homeserver as clients reach it (default: the same)
  --registration-token T    the homeserver's registration token (or KSD_REGISTRATION_TOKEN)
  --data-dir DIR            keep the database in this folder (made if missing); without it,
                            everything is in memory and lost at exit
  --dev                     allow the development sign-in and the development routes (outbox)
  --origin ORIGIN           a web origin allowed CORS and sign-in returns, besides the local defaults;
                            repeatable; the first is where invite links lead (default http://localhost:5173)
  --providers LIST          sign-in providers, comma-separated from apple,google,github,slack, or "none"
  --no-slack                don't offer connecting Slack
  --help                    this text`;

export { UsageError };

/** Options from the arguments; undefined when help was asked for. */
export function parseFlags(argv: string[], env: NodeJS.ProcessEnv): KsdOptions | undefined {
  const values = readFlags(argv, {
    port: { type: "string", default: "8787" },
    homeserver: { type: "string", default: "http://127.0.0.1:8008" },
    "homeserver-public": { type: "string" },
    "registration-token": { type: "string" },
    "data-dir": { type: "string" },
    dev: { type: "boolean", default: false },
    origin: { type: "string", multiple: true, default: [] },
    providers: { type: "string" },
    "no-slack": { type: "boolean", default: false },
    help: { type: "boolean", default: false },
  });
  if (values.help) return undefined;

  const port = portFlag(values.port);
  const homeserverUrl = httpUrl("--homeserver", values.homeserver);
  const homeserverPublicUrl = values["homeserver-public"] && httpUrl("--homeserver-public", values["homeserver-public"]);
  const registrationToken = values["registration-token"] ?? env.KSD_REGISTRATION_TOKEN;
  if (!registrationToken)
    throw new UsageError("the homeserver's registration token is missing: --registration-token or KSD_REGISTRATION_TOKEN");

  const origins = values.origin.map((o) => {
    const origin = o.replace(/\/+$/, "");
    if (!isOrigin(origin)) throw new UsageError(`--origin must be an origin such as http://localhost:5173, not "${o}"`);
    return origin;
  });

  const options: KsdOptions = {
    port,
    homeserverUrl,
    registrationToken,
    dev: values.dev,
    // The first origin is where invite links lead, so one given here goes before the defaults.
    webOrigins: [...new Set([...origins, ...DEFAULT_WEB_ORIGINS])],
    providers: values.providers === undefined ? ALL_PROVIDERS : providerList(values.providers),
    slack: !values["no-slack"],
  };
  if (homeserverPublicUrl) options.homeserverPublicUrl = homeserverPublicUrl;
  if (values["data-dir"]) options.dataDir = resolve(values["data-dir"]);
  return options;
}

function httpUrl(flag: string, value: string): string {
  try {
    const url = new URL(value);
    if (url.protocol === "http:" || url.protocol === "https:") return value.replace(/\/+$/, "");
  } catch {
    // reported below
  }
  throw new UsageError(`${flag} must be an http or https address, not "${value}"`);
}

function providerList(value: string): ProviderId[] {
  if (value === "none") return [];
  const ids = value.split(",").map((s) => s.trim());
  for (const id of ids) {
    if (!(ALL_PROVIDERS as string[]).includes(id)) {
      throw new UsageError(`--providers takes ${ALL_PROVIDERS.join(", ")} or none, not "${id}"`);
    }
  }
  return [...new Set(ids)] as ProviderId[];
}
