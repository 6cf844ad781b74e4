// The user's own account: the profile and its settings, deleting the account, exporting its data.

import type { Context } from "../context";
import type { Account } from "../model/accounts";
import type { Router } from "../http/router";
import { bool, noBody, object, optional } from "@ambrel/protocol";
import { displayNameField, statusEmojiField, statusMessageField } from "../fields";
import { signedIn } from "../auth/signed-in";
import { CLOSE_ACCOUNT_DELETED } from "../live/hub";
import { KEEP_BUCKETS, dayWindow, sumBuckets } from "../live/merge";

const mePatch = object({
  displayName: optional(displayNameField),
  statusMessage: optional(statusMessageField),
  statusEmoji: optional(statusEmojiField),
  away: optional(bool),
  invisible: optional(bool),
  quiet: optional(bool),
  discoverable: optional(bool),
  onLeaderboard: optional(bool),
});

const PROFILE_FIELDS = ["displayName", "statusMessage", "statusEmoji", "away", "quiet"] as const;

export function accountRoutes(router: Router, ctx: Context): void {
  router.add("GET", "/v1/me", (req) => ({ json: ctx.people.me(signedIn(ctx, req).account) }));

  router.add("PATCH", "/v1/me", (req) => {
    const { account } = signedIn(ctx, req);
    const patch = mePatch(req.body);
    const before = { ...account };
    Object.assign(account, patch);
    if (PROFILE_FIELDS.some((f) => before[f] !== account[f])) {
      const frame = {
        t: "sm" as const,
        id: account.id,
        statusMessage: account.statusMessage,
        displayName: account.displayName,
        statusEmoji: account.statusEmoji,
        away: account.away,
        quiet: account.quiet,
      };
      ctx.hub.toUsers([account.id, ...ctx.graph.friendsOf(account.id)], frame);
    }
    if (before.invisible !== account.invisible) ctx.hub.toUser(account.id, { t: "inv", invisible: account.invisible });
    if (before.away !== account.away || before.invisible !== account.invisible) ctx.presence.announce(account);
    return { json: ctx.people.me(account) };
  });

  router.add("DELETE", "/v1/me", async (req) => {
    noBody(req.body);
    const { account } = signedIn(ctx, req);
    return { json: { ok: true, matrix: await deleteAccount(ctx, account) } };
  });

  router.add("GET", "/v1/me/export", (req) => {
    const { account } = signedIn(ctx, req);
    const data = exportOf(ctx, account);
    return { bytes: Buffer.from(JSON.stringify(data, null, 2)), type: "application/json", filename: "ambrel-export.json" };
  });
}

/** Ends the account everywhere; answers what became of its Matrix account. */
async function deleteAccount(ctx: Context, account: Account): Promise<string> {
  for (const friend of ctx.graph.friendsOf(account.id)) ctx.hub.toUser(friend, { t: "friend-", id: account.id });
  ctx.hub.closeWhere((c) => c.userId === account.id, CLOSE_ACCOUNT_DELETED, "account deleted", {
    t: "error",
    error: "account_deleted",
  });
  ctx.sessions.revokeWhere((s) => s.userId === account.id);
  const deactivated = await ctx.matrix.deactivate(account);
  ctx.graph.forget(account.id);
  ctx.invites.forget(account);
  ctx.keys.forget(account.id);
  ctx.push.forgetAccount(account.id);
  ctx.slack.forget(account.id);
  ctx.presence.forget(account);
  ctx.accounts.remove(account);
  return deactivated ? "deactivated" : "not_deactivated";
}

/** Everything the server holds about the person, without any secret. */
function exportOf(ctx: Context, a: Account) {
  const now = ctx.now();
  const week = { from: dayWindow(now).to - KEEP_BUCKETS + 1, to: dayWindow(now).to };
  const name = (id: string) => ctx.accounts.get(id)?.displayName ?? null;
  return {
    exportedAt: new Date(now).toISOString(),
    account: {
      ...ctx.people.me(a),
      email: a.email,
      handle: a.handle,
      createdAt: new Date(a.createdAt).toISOString(),
    },
    devices: [...a.devices.values()].map((d) => ({
      id: d.id,
      name: d.name,
      kind: d.kind,
      buckets: sumBuckets([d.buckets], week.from, week.to),
    })),
    friends: ctx.graph.friendsOf(a.id).map((id) => ({
      id,
      displayName: name(id),
      roomId: ctx.graph.roomOf(a.id, id),
      since: new Date(ctx.graph.friendsSince(a.id, id) ?? now).toISOString(),
    })),
    friendRequests: {
      incoming: ctx.graph.requestsTo(a.id).map((id) => ({ id, displayName: name(id) })),
      outgoing: ctx.graph.requestsFrom(a.id).map((id) => ({ id, displayName: name(id) })),
    },
    blocks: ctx.graph
      .blocksOf(a.id)
      .map((b) => ({ userId: b.userId, displayName: name(b.userId), blockedAt: new Date(b.at).toISOString() })),
    reports: ctx.reports.by(a.id).map((r) => ({ ...r, at: new Date(r.at).toISOString() })),
    slack: ctx.slack.exportOf(a.id),
  };
}
