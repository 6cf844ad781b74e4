// Invite links: the link itself, its preview, accepting it, and a first launch's pending invite.

import type { Context } from "../context";
import type { Router } from "../http/router";
import { noBody } from "@ambrel/protocol";
import { messagePage } from "../http/pages";
import { inviteCodeField } from "../fields";
import { signedIn } from "../auth/signed-in";

export function inviteRoutes(router: Router, ctx: Context): void {
  // Before "/v1/invites/:code", which would otherwise take "pending" for a code.
  router.add("GET", "/v1/invites/pending", (req) => ({ json: ctx.invites.pending(req.remote) }));

  router.add("GET", "/v1/invites/:code", (req) => {
    const code = inviteCodeField(req.params.code, "code");
    const preview = ctx.invites.preview(code);
    if (!req.headers.authorization) ctx.invites.opening(req.remote, code);
    return { json: preview };
  });

  router.add("POST", "/v1/invites/:code/accept", async (req) => {
    noBody(req.body);
    const { account, device } = signedIn(ctx, req);
    const code = inviteCodeField(req.params.code, "code");
    return { json: await ctx.invites.accept(account, code, device.id) };
  });

  // The invite link people share: noted for a first launch on this network, then on to the web client.
  router.add("GET", "/i/:code", (req) => {
    const code = req.params.code!;
    ctx.invites.opening(req.remote, code);
    const web = ctx.options.webOrigins[0];
    if (!web) return { html: messagePage("Ambrel invite", "Open Ambrel to accept this invite.") };
    return { redirect: `${web}/i/${encodeURIComponent(code)}` };
  });
}
