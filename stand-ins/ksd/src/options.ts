// The server's settings, with the defaults a local run and the tests use.

import type { ProviderId } from "@ambrel/protocol";

export interface KsdOptions {
  /** 0 picks a free port. */
  port?: number;
  /** The Matrix homeserver the server provisions people on. */
  homeserverUrl: string;
  /** The homeserver as clients should reach it; the same by default. */
  homeserverPublicUrl?: string;
  /** The homeserver's shared registration token. */
  registrationToken: string;
  /** Turns on the development sign-in and the development routes (the outbox). */
  dev?: boolean;
  /** Web origins that get CORS and may receive sign-in and Slack returns; invite links lead to the first. */
  webOrigins?: string[];
  /** Sign-in providers offered, in order. */
  providers?: ProviderId[];
  /** Offer connecting Slack to find friends. */
  slack?: boolean;
  /** How long a device that went away still counts as there. */
  graceMs?: number;
  /** How long a newly connected Slack workspace answers "syncing". */
  slackSyncMs?: number;
  /** Sockets silent for longer are dropped. */
  silentMs?: number;
  /** The clock; tests move it. */
  now?: () => number;
  /** The folder that keeps the database across restarts; without one, all is in memory. */
  dataDir?: string;
}

export type ResolvedOptions = Required<Omit<KsdOptions, "homeserverPublicUrl" | "dataDir">> & {
  homeserverPublicUrl: string;
  dataDir?: string;
};

/** The web client's local origins: the development server and the preview of a build. */
export const DEFAULT_WEB_ORIGINS = [
  "http://localhost:5173",
  "http://127.0.0.1:5173",
  "http://localhost:4173",
  "http://127.0.0.1:4173",
];

export const ALL_PROVIDERS: ProviderId[] = ["apple", "google", "github", "slack"];

export function resolveOptions(o: KsdOptions): ResolvedOptions {
  return {
    port: o.port ?? 0,
    homeserverUrl: o.homeserverUrl.replace(/\/+$/, ""),
    homeserverPublicUrl: (o.homeserverPublicUrl ?? o.homeserverUrl).replace(/\/+$/, ""),
    registrationToken: o.registrationToken,
    dev: o.dev ?? false,
    webOrigins: o.webOrigins ?? DEFAULT_WEB_ORIGINS,
    providers: o.providers ?? ALL_PROVIDERS,
    slack: o.slack ?? true,
    graceMs: o.graceMs ?? 45_000,
    slackSyncMs: o.slackSyncMs ?? 3_000,
    silentMs: o.silentMs ?? 75_000,
    now: o.now ?? Date.now,
    ...(o.dataDir ? { dataDir: o.dataDir } : {}),
  };
}
