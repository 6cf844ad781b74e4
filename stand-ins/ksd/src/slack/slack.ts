// Finding friends through the stand-in Slack: connecting a workspace (start and finish bound to the
// account that started), its people, friend requests, invites and nudges with their limits.

import type { SlackInviteResult, SlackMember, SlackNudgeResult, SlackPeople, SlackTeam } from "@ambrel/protocol";
import type { Account, Accounts } from "../model/accounts";
import type { Graph } from "../friends/graph";
import type { Friendships } from "../friends/friendships";
import type { Invites } from "../invites/invites";
import type { Reply } from "../http/router";
import { HttpError, badRequest, conflict } from "../http/errors";
import { consentPage, messagePage } from "../http/pages";
import { returnTarget, returnUrl } from "../returns";
import type { ReturnTo } from "../returns";
import { SecretTable } from "../secrets";
import { colleaguesOf, workspaceOf } from "./directory";
import type { Colleague, Workspace } from "./directory";
import { refill } from "../store/codec";

export const DAILY_INVITES = 50;
export const DAILY_NUDGES = 50;
export const REINVITE_AFTER_MS = 30 * 24 * 60 * 60_000;
const DAY_MS = 24 * 60 * 60_000;
const CONNECT_TTL_MS = 10 * 60_000;
/** While a workspace is still being read, only this many of its people are known. */
const SYNCING_PEOPLE = 3;

interface Connection {
  team: Workspace;
  connectedAt: number;
  syncUntil: number;
}

/** A direct message the stand-in Slack "delivered". */
export interface SlackMessage {
  team: string;
  from: string;
  to: string;
  toName: string;
  text: string;
  at: number;
}

export interface SlackDeps {
  accounts: Accounts;
  graph: Graph;
  friendships: Friendships;
  invites: Invites;
  now: () => number;
  publicUrl: () => string;
  inviteUrl: (code: string) => string;
  allowedOrigins: ReadonlySet<string>;
  syncMs: number;
}

const notConnected = () => conflict("slack_not_connected", "Connect Slack first.");

export class Slack {
  private readonly connections = new Map<string, Map<string, Connection>>();
  private readonly starts = new SecretTable<{ userId: string; returnTo: ReturnTo; expiresAt: number }>();
  private readonly finishes = new SecretTable<{ userId: string; team: Workspace; expiresAt: number }>();
  /** User → (Slack id → when they invited or nudged that person). */
  private readonly invited = new Map<string, Map<string, number>>();
  private readonly sentInvites = new Map<string, number[]>();
  private readonly sentNudges = new Map<string, number[]>();
  readonly messages: SlackMessage[] = [];

  constructor(private readonly deps: SlackDeps) {}

  save(): unknown {
    const { connections, invited, sentInvites, sentNudges } = this;
    return { connections, invited, sentInvites, sentNudges };
  }

  /** Takes back connections and what was sent; connect steps under way are not kept. */
  load(doc: unknown): void {
    const stored = doc as Record<string, Map<string, never> | undefined>;
    refill(this.connections, stored.connections);
    refill(this.invited, stored.invited);
    refill(this.sentInvites, stored.sentInvites);
    refill(this.sentNudges, stored.sentNudges);
  }

  /** Slack's consent address for this account; it returns to the checked origin or the app link. */
  connectStart(account: Account, query: URLSearchParams): { url: string } {
    const returnTo = returnTarget(query, this.deps.allowedOrigins);
    const { token } = this.starts.issue({ userId: account.id, returnTo, expiresAt: this.deps.now() + CONNECT_TTL_MS });
    return { url: `${this.deps.publicUrl()}/slack/oauth/authorize?state=${encodeURIComponent(token)}` };
  }

  consentPage(state: string): Reply {
    const start = this.starts.find(state)?.value;
    const account = start && this.deps.accounts.get(start.userId);
    if (!start || !account || this.deps.now() >= start.expiresAt) {
      return { html: messagePage("Slack", "That link has expired. Start again from Ambrel."), status: 400 };
    }
    const team = workspaceOf(account);
    return {
      html: consentPage(
        "Connect Slack",
        `This is the local stand-in for Slack. Ambrel asks to see the people of ${team.name}.`,
        "/slack/oauth/authorize",
        state,
        [],
      ),
    };
  }

  consent(form: URLSearchParams): Reply {
    const start = this.starts.take(form.get("state") ?? "");
    const account = start && this.deps.accounts.get(start.userId);
    if (!start || !account || this.deps.now() >= start.expiresAt) {
      return { html: messagePage("Slack", "That link has expired. Start again from Ambrel."), status: 400 };
    }
    if (form.get("decision") !== "allow")
      return { redirect: returnUrl(start.returnTo, "slack/connected", { error: "access_denied" }) };
    const team = workspaceOf(account);
    const { token } = this.finishes.issue({ userId: account.id, team, expiresAt: this.deps.now() + CONNECT_TTL_MS });
    return { redirect: returnUrl(start.returnTo, "slack/connected", { token, team: team.id }) };
  }

  /** Finishes a connection; only the account that started it may. */
  finish(account: Account, token: string): { team: SlackTeam } {
    const found = this.finishes.find(token);
    if (!found || this.deps.now() >= found.value.expiresAt) {
      throw badRequest("token_expired", "That sign-in took too long. Try again.");
    }
    if (found.value.userId !== account.id) {
      throw new HttpError(403, "wrong_account", "That Slack connection was started by another account.");
    }
    this.finishes.delete(found.id);
    const now = this.deps.now();
    const mine = this.connectionsOf(account.id);
    mine.set(found.value.team.id, { team: found.value.team, connectedAt: now, syncUntil: now + this.deps.syncMs });
    return { team: teamOf(mine.get(found.value.team.id)!) };
  }

  connection(account: Account): { connected: boolean; teams: SlackTeam[] } {
    const teams = [...this.connectionsOf(account.id).values()].map(teamOf);
    return { connected: teams.length > 0, teams };
  }

  disconnect(account: Account, teamId: string | null): number {
    const mine = this.connectionsOf(account.id);
    if (teamId === null) {
      const n = mine.size;
      mine.clear();
      return n;
    }
    return mine.delete(teamId) ? 1 : 0;
  }

  people(account: Account, refresh: boolean): SlackPeople {
    const mine = [...this.connectionsOf(account.id).values()];
    if (mine.length === 0) return { connected: false, teams: [], syncing: false, onKestrune: [], invitable: [] };
    const now = this.deps.now();
    if (refresh) for (const c of mine) c.syncUntil = now + this.deps.syncMs;
    const syncing = mine.some((c) => now < c.syncUntil);
    const invited = this.invited.get(account.id);
    let onKestrune = mine.flatMap((c) => this.membersOnAmbrel(account, c.team));
    let invitable = mine.flatMap((c) =>
      colleaguesOf(c.team).map((p) => {
        const at = invited?.get(p.slackId);
        return {
          slackId: p.slackId,
          name: p.name,
          team: c.team.id,
          external: p.external,
          invitedAt: at ? new Date(at).toISOString() : null,
        };
      }),
    );
    if (syncing) {
      onKestrune = onKestrune.slice(0, SYNCING_PEOPLE);
      invitable = invitable.slice(0, SYNCING_PEOPLE);
    }
    return { connected: true, teams: mine.map((c) => ({ id: c.team.id, name: c.team.name })), syncing, onKestrune, invitable };
  }

  /** Friend requests to people found in the workspaces; asking someone who asked you makes friends. */
  async add(account: Account, userIds: string[]): Promise<Array<{ userId: string; status: SlackMember["status"] }>> {
    const findable = new Set(this.people(account, false).onKestrune.map((m) => m.userId));
    const results: Array<{ userId: string; status: SlackMember["status"] }> = [];
    for (const userId of userIds) {
      const other = this.deps.accounts.get(userId);
      if (!other || !findable.has(userId)) {
        results.push({ userId, status: "none" });
      } else if (this.deps.graph.areFriends(account.id, userId) || this.deps.graph.hasRequest(userId, account.id)) {
        await this.deps.friendships.befriend(account, other);
        results.push({ userId, status: "friends" });
      } else {
        this.deps.friendships.request(account, other);
        results.push({ userId, status: "requested" });
      }
    }
    return results;
  }

  invite(account: Account, slackIds: string[], text: string | undefined): SlackInviteResult {
    const colleagues = this.colleaguesFor(account);
    const sent: string[] = [];
    const skipped: SlackInviteResult["skipped"] = [];
    const note = text ? `${text}\n\n` : "";
    for (const slackId of slackIds) {
      const person = colleagues.get(slackId);
      const reason = !person
        ? "unknown_person"
        : this.recentlyInvited(account, slackId)
          ? "already_invited"
          : this.remaining(this.sentInvites, account, DAILY_INVITES) === 0
            ? "daily_limit"
            : null;
      if (!person || reason) {
        skipped.push({ slackId, reason: reason ?? "unknown_person" });
        continue;
      }
      this.deliver(
        account,
        person,
        `${note}${account.displayName} invited you to Ambrel: ${this.deps.inviteUrl(account.inviteCode)}`,
      );
      this.markInvited(account, slackId, this.sentInvites);
      sent.push(slackId);
    }
    return { sent, skipped, remainingToday: this.remaining(this.sentInvites, account, DAILY_INVITES) };
  }

  /** A direct message "⚡ challenged you" with the person's own link, at most once a month each. */
  nudge(account: Account, slackId: string): SlackNudgeResult {
    const person = this.colleaguesFor(account).get(slackId);
    const remainingToday = () => this.remaining(this.sentNudges, account, DAILY_NUDGES);
    if (!person) return { sent: false, reason: "unknown_person", remainingToday: remainingToday() };
    if (this.recentlyInvited(account, slackId))
      return { sent: false, reason: "already_invited", remainingToday: remainingToday() };
    if (remainingToday() === 0) return { sent: false, reason: "daily_limit", remainingToday: 0 };
    const code = this.deps.invites.nudge(account, { key: `${person.team.id}:${slackId}`, email: person.email });
    this.deliver(account, person, `⚡ challenged you ${this.deps.inviteUrl(code)}`);
    this.markInvited(account, slackId, this.sentNudges);
    return { sent: true, remainingToday: remainingToday() };
  }

  exportOf(userId: string) {
    return {
      teams: [...this.connectionsOf(userId).values()].map(teamOf),
      invited: [...(this.invited.get(userId) ?? [])].map(([slackId, at]) => ({ slackId, at: new Date(at).toISOString() })),
    };
  }

  forget(userId: string): void {
    this.connections.delete(userId);
    this.invited.delete(userId);
    this.sentInvites.delete(userId);
    this.sentNudges.delete(userId);
    this.starts.deleteWhere((s) => s.userId === userId);
    this.finishes.deleteWhere((f) => f.userId === userId);
  }

  requireConnected(account: Account): void {
    if (this.connectionsOf(account.id).size === 0) throw notConnected();
  }

  private membersOnAmbrel(account: Account, team: Workspace): SlackMember[] {
    const { graph } = this.deps;
    return [...this.deps.accounts.all()]
      .filter((a) => a.id !== account.id && a.discoverable && !graph.blockedEitherWay(a.id, account.id))
      .sort((a, b) => a.displayName.localeCompare(b.displayName))
      .map((a) => ({
        userId: a.id,
        displayName: a.displayName,
        slackName: a.displayName,
        team: team.id,
        status: graph.areFriends(account.id, a.id)
          ? "friends"
          : graph.hasRequest(account.id, a.id)
            ? "requested"
            : graph.hasRequest(a.id, account.id)
              ? "incoming"
              : "none",
      }));
  }

  /** The people not on Ambrel in the account's connected workspaces, by Slack id. */
  private colleaguesFor(account: Account): Map<string, Colleague & { team: Workspace }> {
    this.requireConnected(account);
    const out = new Map<string, Colleague & { team: Workspace }>();
    for (const c of this.connectionsOf(account.id).values()) {
      for (const p of colleaguesOf(c.team)) out.set(p.slackId, { ...p, team: c.team });
    }
    return out;
  }

  private recentlyInvited(account: Account, slackId: string): boolean {
    const at = this.invited.get(account.id)?.get(slackId);
    return at !== undefined && this.deps.now() - at < REINVITE_AFTER_MS;
  }

  private markInvited(account: Account, slackId: string, log: Map<string, number[]>): void {
    const now = this.deps.now();
    let invited = this.invited.get(account.id);
    if (!invited) this.invited.set(account.id, (invited = new Map()));
    invited.set(slackId, now);
    log.set(account.id, [...(log.get(account.id) ?? []), now]);
  }

  /** How many more the account may send in the rolling day. */
  private remaining(log: Map<string, number[]>, account: Account, limit: number): number {
    const since = this.deps.now() - DAY_MS;
    const recent = (log.get(account.id) ?? []).filter((at) => at > since);
    log.set(account.id, recent);
    return Math.max(0, limit - recent.length);
  }

  private deliver(account: Account, person: Colleague & { team: Workspace }, text: string): void {
    this.messages.push({
      team: person.team.id,
      from: account.id,
      to: person.slackId,
      toName: person.name,
      text,
      at: this.deps.now(),
    });
  }

  private connectionsOf(userId: string): Map<string, Connection> {
    let mine = this.connections.get(userId);
    if (!mine) this.connections.set(userId, (mine = new Map()));
    return mine;
  }
}

function teamOf(c: Connection): SlackTeam {
  return { id: c.team.id, name: c.team.name, connectedAt: new Date(c.connectedAt).toISOString() };
}
