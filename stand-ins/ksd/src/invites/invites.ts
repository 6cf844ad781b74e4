// Invite codes and nudge links: previews, accepting them, the nudges that wait for someone to sign
// up, and the link a network opened lately (for a desktop program's first launch).

import type { FriendLive, InvitePreview, Nudger, PendingInviteResponse } from "@ambrel/protocol";
import type { Account, Accounts } from "../model/accounts";
import type { Graph } from "../friends/graph";
import type { Friendships } from "../friends/friendships";
import { badRequest, conflict, notFound } from "../http/errors";
import { randomBase32 } from "../secrets";
import { refill } from "../store/codec";

/** An opened link counts for a first launch on the same network for an hour. */
export const PENDING_INVITE_MS = 60 * 60_000;

/** Someone not on the service yet whom people nudged. */
export interface NudgedPerson {
  /** Where they were found, e.g. a Slack workspace and member id. */
  key: string;
  email: string;
}

interface NudgeLink {
  senderId: string;
  personKey: string;
}

const noInvite = () => notFound("no_invite", "That invite link doesn't exist any more.");

export class Invites {
  private readonly nudgeLinks = new Map<string, NudgeLink>();
  /** Person key → their e-mail and who nudged them (in order). */
  private readonly nudged = new Map<string, { email: string; nudgers: string[] }>();
  private readonly opened = new Map<string, { code: string; at: number }>();

  save(): unknown {
    return { nudgeLinks: this.nudgeLinks, nudged: this.nudged };
  }

  /** Takes back the nudges; which network opened a link lately is not kept. */
  load(doc: unknown): void {
    const stored = doc as { nudgeLinks?: Map<string, NudgeLink>; nudged?: Map<string, { email: string; nudgers: string[] }> };
    refill(this.nudgeLinks, stored.nudgeLinks);
    refill(this.nudged, stored.nudged);
  }

  constructor(
    private readonly accounts: Accounts,
    private readonly graph: Graph,
    private readonly friendships: Friendships,
    private readonly now: () => number,
  ) {}

  /** Records a nudge and returns the link code that the nudged person gets from this sender. */
  nudge(sender: Account, person: NudgedPerson): string {
    const entry = this.nudged.get(person.key) ?? { email: person.email, nudgers: [] };
    if (!entry.nudgers.includes(sender.id)) entry.nudgers.push(sender.id);
    this.nudged.set(person.key, entry);
    for (const [code, link] of this.nudgeLinks) {
      if (link.senderId === sender.id && link.personKey === person.key) return code;
    }
    let code: string;
    do code = randomBase32(10);
    while (this.nudgeLinks.has(code) || this.accounts.byInviteCode(code));
    this.nudgeLinks.set(code, { senderId: sender.id, personKey: person.key });
    return code;
  }

  preview(code: string): InvitePreview {
    const inviter = this.accounts.byInviteCode(code);
    if (inviter) return { displayName: inviter.displayName };
    const link = this.nudgeLinks.get(code);
    const sender = link && this.accounts.get(link.senderId);
    if (!link || !sender) throw noInvite();
    return { displayName: sender.displayName, nudgers: this.nudgersOf(link).map((a) => a.displayName) };
  }

  /** Remembers that someone on this network opened the link. */
  opening(remote: string, code: string): void {
    if (this.accounts.byInviteCode(code) || this.nudgeLinks.has(code)) this.opened.set(remote, { code, at: this.now() });
  }

  /** The link this network opened within the hour, if it still exists. */
  pending(remote: string): PendingInviteResponse {
    const open = this.opened.get(remote);
    if (!open || this.now() - open.at >= PENDING_INVITE_MS) return {};
    try {
      const preview = this.preview(open.code);
      return { code: open.code, ...preview };
    } catch {
      return {};
    }
  }

  /**
   * Accepts an invite or nudge link. A nudge link makes the user friends with everyone who nudged
   * that person; `friend` is the link's sender.
   */
  async accept(account: Account, code: string, actingDevice?: string): Promise<{ friend: FriendLive; nudgedBy: Nudger[] }> {
    const inviter = this.accounts.byInviteCode(code);
    if (inviter) {
      this.checkPair(account, inviter);
      return { friend: await this.friendships.befriend(account, inviter, { actingDevice }), nudgedBy: [] };
    }
    const link = this.nudgeLinks.get(code);
    const sender = link && this.accounts.get(link.senderId);
    if (!link || !sender) throw noInvite();
    this.checkPair(account, sender);
    const nudgedBy: Nudger[] = [];
    let friend: FriendLive | undefined;
    for (const nudger of this.nudgersOf(link)) {
      if (nudger.id === account.id || this.graph.blockedEitherWay(account.id, nudger.id)) continue;
      const record = await this.friendships.befriend(account, nudger, { actingDevice, joinedByNudge: true });
      if (nudger.id === sender.id) friend = record;
      nudgedBy.push({ id: nudger.id, displayName: nudger.displayName, status: "friends" });
    }
    return { friend: friend!, nudgedBy };
  }

  /** A new account whose address people nudged: each of them becomes a friend request. */
  requestsForNewcomer(account: Account): Nudger[] {
    if (!account.email) return [];
    const out: Nudger[] = [];
    for (const entry of this.nudged.values()) {
      if (entry.email !== account.email) continue;
      for (const id of entry.nudgers) {
        const nudger = this.accounts.get(id);
        if (!nudger || out.some((n) => n.id === id) || this.graph.blockedEitherWay(id, account.id)) continue;
        this.friendships.request(nudger, account);
        out.push({ id, displayName: nudger.displayName, status: "incoming" });
      }
    }
    return out;
  }

  /** Forgets a deleted account's nudges and links. */
  forget(account: Account): void {
    for (const [code, link] of this.nudgeLinks) if (link.senderId === account.id) this.nudgeLinks.delete(code);
    for (const entry of this.nudged.values()) entry.nudgers = entry.nudgers.filter((id) => id !== account.id);
  }

  /** Refuses one's own link, and a link of someone blocked (whoever blocked, the blocked side learns nothing). */
  private checkPair(account: Account, other: Account): void {
    if (other.id === account.id) throw badRequest("own_invite", "That's your own invite link.");
    if (this.graph.hasBlocked(account.id, other.id)) throw conflict("blocked", "Unblock them first.");
    if (this.graph.hasBlocked(other.id, account.id)) throw noInvite();
  }

  /** Everyone who nudged the link's person, the link's sender first. */
  private nudgersOf(link: NudgeLink): Account[] {
    const ids = [link.senderId, ...(this.nudged.get(link.personKey)?.nudgers ?? []).filter((id) => id !== link.senderId)];
    return ids.map((id) => this.accounts.get(id)).filter((a): a is Account => a !== undefined);
  }
}
