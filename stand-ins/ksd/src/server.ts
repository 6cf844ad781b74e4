// Starts the server: every service in memory, the HTTP routes and the live channel, on 127.0.0.1.

import { createServer } from "node:http";
import { AttemptLimit, closeGracefully } from "@ambrel/protocol";
import type { AddressInfo } from "node:net";
import type { Context } from "./context";
import { resolveOptions } from "./options";
import type { KsdOptions, ResolvedOptions } from "./options";
import { Router, refuseUnreadable } from "./http/router";
import { Accounts } from "./model/accounts";
import { Sessions } from "./auth/sessions";
import { EmailCodes } from "./auth/email";
import type { Mail } from "./auth/email";
import { ProviderSignIn } from "./auth/oauth";
import { SIGNIN_ATTEMPTS, SignIns } from "./auth/signin";
import { authRoutes } from "./auth/routes";
import { accountRoutes } from "./accounts/routes";
import { Graph } from "./friends/graph";
import { Friendships } from "./friends/friendships";
import { Reports } from "./friends/reports";
import { friendRoutes } from "./friends/routes";
import { Invites } from "./invites/invites";
import { inviteRoutes } from "./invites/routes";
import { Hub } from "./live/hub";
import { Presence } from "./live/presence";
import { Tickets } from "./live/tickets";
import { LiveChannel } from "./live/channel";
import { MatrixProvisioner } from "./matrix/provision";
import { PushGateway } from "./matrix/push";
import { People } from "./people";
import { KeyMailbox } from "./keys/mailbox";
import { keyRoutes } from "./keys/routes";
import { Slack } from "./slack/slack";
import type { SlackMessage } from "./slack/slack";
import { slackRoutes } from "./slack/routes";
import { boardRoutes } from "./boards";
import { devRoutes } from "./dev/routes";
import { KsdStore } from "./store/store";

/** Changes made outside a request or a frame (timers, rooms made late) are committed this often. */
const COMMIT_EVERY_MS = 1000;

export interface RunningKsd {
  /** The base URL, such as "http://127.0.0.1:8787". */
  url: string;
  port: number;
  options: ResolvedOptions;
  /** The mail the server "sent" (sign-in codes). */
  outbox: readonly Mail[];
  /** The direct messages the stand-in Slack "delivered" (invites and nudges). */
  slackMessages: readonly SlackMessage[];
  close(): Promise<void>;
}

export async function startKsd(input: KsdOptions): Promise<RunningKsd> {
  const options = resolveOptions(input);
  const now = options.now;
  let publicUrl = "";
  const origins = new Set(options.webOrigins);

  const accounts = new Accounts();
  const sessions = new Sessions();
  const graph = new Graph();
  const hub = new Hub();
  const presence = new Presence(accounts, graph, hub, { graceMs: options.graceMs, now });
  const people = new People(accounts, graph, presence, () => publicUrl, now);
  const matrix = new MatrixProvisioner({
    homeserverUrl: options.homeserverUrl,
    publicUrl: options.homeserverPublicUrl,
    registrationToken: options.registrationToken,
  });
  const push = new PushGateway(matrix, hub, () => publicUrl);
  const friendships = new Friendships(accounts, graph, hub, people, matrix, now);
  const invites = new Invites(accounts, graph, friendships, now);
  const email = new EmailCodes(now);
  const ctx: Context = {
    options,
    now,
    publicUrl: () => publicUrl,
    accounts,
    sessions,
    email,
    oauth: new ProviderSignIn(options.providers, origins, now),
    signIns: new SignIns(accounts, sessions, matrix, push, invites, people, now),
    signInAttempts: new AttemptLimit(SIGNIN_ATTEMPTS, now),
    graph,
    friendships,
    reports: new Reports(),
    invites,
    hub,
    presence,
    tickets: new Tickets(now),
    matrix,
    push,
    people,
    keys: new KeyMailbox(hub, now),
    slack: new Slack({
      accounts,
      graph,
      friendships,
      invites,
      now,
      publicUrl: () => publicUrl,
      inviteUrl: (code) => people.inviteUrl(code),
      allowedOrigins: origins,
      syncMs: options.slackSyncMs,
    }),
  };

  const store = new KsdStore(options.dataDir);
  const parts = { accounts, sessions, graph, reports: ctx.reports, invites, slack: ctx.slack, push, matrix };
  for (const [name, part] of Object.entries(parts)) store.add(name, part);
  const commit = () => store.commit();
  const committer = setInterval(commit, COMMIT_EVERY_MS);
  committer.unref();

  const router = new Router(origins, commit);
  authRoutes(router, ctx);
  accountRoutes(router, ctx);
  friendRoutes(router, ctx);
  inviteRoutes(router, ctx);
  boardRoutes(router, ctx);
  slackRoutes(router, ctx);
  keyRoutes(router, ctx);
  push.routes(router);
  if (options.dev) devRoutes(router, ctx);

  const live = new LiveChannel({
    accounts,
    sessions,
    tickets: ctx.tickets,
    graph,
    hub,
    presence,
    people,
    now,
    silentMs: options.silentMs,
    commit,
  });

  const server = createServer((req, res) => void router.handle(req, res));
  server.on("upgrade", (req, socket, head) => live.upgrade(req, socket, head));
  server.on("clientError", refuseUnreadable);
  await new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(options.port, "127.0.0.1", () => resolve());
  });
  const port = (server.address() as AddressInfo).port;
  publicUrl = `http://127.0.0.1:${port}`;

  let closing: Promise<void> | undefined;
  const stop = async (): Promise<void> => {
    clearInterval(committer);
    presence.stop();
    await Promise.all([live.close(), closeGracefully(server)]);
    store.close();
  };
  return {
    url: publicUrl,
    port,
    options,
    outbox: email.outbox,
    slackMessages: ctx.slack.messages,
    close: () => (closing ??= stop()),
  };
}
