// The key hand-off endpoints between a user's devices.

import type { Context } from "../context";
import type { Router } from "../http/router";
import { noBody, object } from "@ambrel/protocol";
import { publicKeyField, sealedField } from "../fields";
import { signedIn } from "../auth/signed-in";

const askBody = object({ pub: publicKeyField });
const sendBody = object({ from: publicKeyField, sealed: sealedField });

export function keyRoutes(router: Router, ctx: Context): void {
  router.add("POST", "/v1/keys/request", (req) => {
    const { account, device } = signedIn(ctx, req);
    return { json: { request: ctx.keys.ask(account, device, askBody(req.body).pub) } };
  });

  router.add("GET", "/v1/keys/request", (req) => {
    const { account, device } = signedIn(ctx, req);
    return { json: { request: ctx.keys.own(account, device) } };
  });

  router.add("DELETE", "/v1/keys/request", (req) => {
    noBody(req.body);
    const { account, device } = signedIn(ctx, req);
    ctx.keys.withdraw(account, device);
    return { json: { ok: true } };
  });

  router.add("GET", "/v1/keys/requests", (req) => {
    const { account, device } = signedIn(ctx, req);
    return { json: { requests: ctx.keys.waiting(account, device) } };
  });

  router.add("POST", "/v1/keys/requests/:id", (req) => {
    const { account, device } = signedIn(ctx, req);
    const body = sendBody(req.body);
    ctx.keys.send(account, device, req.params.id!, body.from, body.sealed);
    return { json: { ok: true } };
  });

  router.add("DELETE", "/v1/keys/requests/:id", (req) => {
    noBody(req.body);
    const { account, device } = signedIn(ctx, req);
    ctx.keys.decline(account, device, req.params.id!);
    return { json: { ok: true } };
  });
}
