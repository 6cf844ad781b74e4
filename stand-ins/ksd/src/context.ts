// Everything the route modules share: the options, the clock and the server's in-memory services.

import type { Accounts } from "./model/accounts";
import type { Sessions } from "./auth/sessions";
import type { EmailCodes } from "./auth/email";
import type { ProviderSignIn } from "./auth/oauth";
import type { SignIns } from "./auth/signin";
import type { Graph } from "./friends/graph";
import type { Friendships } from "./friends/friendships";
import type { Reports } from "./friends/reports";
import type { Invites } from "./invites/invites";
import type { Hub } from "./live/hub";
import type { Presence } from "./live/presence";
import type { Tickets } from "./live/tickets";
import type { MatrixProvisioner } from "./matrix/provision";
import type { PushGateway } from "./matrix/push";
import type { People } from "./people";
import type { KeyMailbox } from "./keys/mailbox";
import type { Slack } from "./slack/slack";
import type { AttemptLimit } from "@ambrel/protocol";
import type { ResolvedOptions } from "./options";

export interface Context {
  options: ResolvedOptions;
  now: () => number;
  /** The server's own base URL, known once it listens. */
  publicUrl: () => string;
  accounts: Accounts;
  sessions: Sessions;
  email: EmailCodes;
  oauth: ProviderSignIn;
  signIns: SignIns;
  /** Codes mailed, wrong codes and failed trades, per client address. */
  signInAttempts: AttemptLimit;
  graph: Graph;
  friendships: Friendships;
  reports: Reports;
  invites: Invites;
  hub: Hub;
  presence: Presence;
  tickets: Tickets;
  matrix: MatrixProvisioner;
  push: PushGateway;
  people: People;
  keys: KeyMailbox;
  slack: Slack;
}
