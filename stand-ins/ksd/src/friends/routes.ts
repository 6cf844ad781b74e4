// Friends, friend requests, blocks and reports.

import type { Context } from "../context";
import type { Account } from "../model/accounts";
import type { Router } from "../http/router";
import { badRequest, conflict, notFound } from "../http/errors";
import { noBody, object, oneOf, optional, text } from "@ambrel/protocol";
import { userIdField } from "../fields";
import { signedIn } from "../auth/signed-in";

const report = object({
  userId: userIdField,
  category: optional(oneOf(["spam", "harassment", "impersonation", "cheating", "other"] as const)),
  reason: text({ max: 1000, multiline: true }),
  roomId: optional(text({ min: 1, max: 255 })),
  eventId: optional(text({ min: 1, max: 255 })),
});

export function friendRoutes(router: Router, ctx: Context): void {
  const person = (id: string): Account => {
    const account = ctx.accounts.get(id);
    if (!account) throw notFound("no_user", "That person isn't on Ambrel any more.");
    return account;
  };

  router.add("DELETE", "/v1/friends/:userId", (req) => {
    noBody(req.body);
    const { account } = signedIn(ctx, req);
    const friend = ctx.accounts.get(req.params.userId!);
    if (friend) ctx.friendships.unfriend(account, friend);
    return { json: { ok: true } };
  });

  router.add("GET", "/v1/friends/requests", (req) => {
    const { account } = signedIn(ctx, req);
    const requests = ctx.graph
      .requestsTo(account.id)
      .map((id) => ctx.accounts.get(id))
      .filter((a): a is Account => a !== undefined)
      .map((a) => ({ id: a.id, displayName: a.displayName }));
    return { json: { requests } };
  });

  router.add("POST", "/v1/friends/requests/:fromId/accept", async (req) => {
    noBody(req.body);
    const { account, device } = signedIn(ctx, req);
    const from = ctx.accounts.get(req.params.fromId!);
    if (from && ctx.graph.hasBlocked(account.id, from.id)) throw conflict("blocked", "Unblock them first.");
    if (!from || !ctx.graph.hasRequest(from.id, account.id)) {
      throw notFound("no_request", "That friend request isn't there any more.");
    }
    return { json: { friend: await ctx.friendships.befriend(account, from, { actingDevice: device.id }) } };
  });

  router.add("DELETE", "/v1/friends/requests/:fromId", (req) => {
    noBody(req.body);
    const { account } = signedIn(ctx, req);
    ctx.graph.dropRequest(req.params.fromId!, account.id);
    return { json: { ok: true } };
  });

  router.add("GET", "/v1/blocks", (req) => {
    const { account } = signedIn(ctx, req);
    const blocks = ctx.graph
      .blocksOf(account.id)
      .sort((a, b) => b.at - a.at)
      .map((b) => ({
        userId: b.userId,
        displayName: ctx.accounts.get(b.userId)?.displayName ?? "",
        blockedAt: new Date(b.at).toISOString(),
      }));
    return { json: { blocks } };
  });

  router.add("POST", "/v1/blocks/:userId", async (req) => {
    noBody(req.body);
    const { account } = signedIn(ctx, req);
    const target = person(req.params.userId!);
    if (target.id === account.id) throw badRequest("own_account", "You can't block yourself.");
    ctx.friendships.unfriend(account, target);
    ctx.graph.block(account.id, target.id, ctx.now());
    return { json: { ok: true, matrixIgnored: await ctx.matrix.setIgnored(account, target, true) } };
  });

  router.add("DELETE", "/v1/blocks/:userId", async (req) => {
    noBody(req.body);
    const { account } = signedIn(ctx, req);
    const target = ctx.accounts.get(req.params.userId!);
    if (ctx.graph.unblock(account.id, req.params.userId!) && target) await ctx.matrix.setIgnored(account, target, false);
    return { json: { ok: true } };
  });

  router.add("POST", "/v1/reports", (req) => {
    const { account } = signedIn(ctx, req);
    const body = report(req.body);
    person(body.userId);
    const saved = ctx.reports.add({ ...body, by: account.id, category: body.category ?? "other", at: ctx.now() });
    return { json: { ok: true, id: saved.id } };
  });
}
