// The Slack endpoints, and the stand-in Slack's own consent page.

import type { Context } from "../context";
import type { Router, Request } from "../http/router";
import { HttpError } from "../http/errors";
import { list, noBody, object, optional, text } from "@ambrel/protocol";
import { userIdField } from "../fields";
import { signedIn } from "../auth/signed-in";

const MAX_IDS = 50;
const slackId = text({ min: 1, max: 32 });
const finishBody = object({ token: text({ min: 1, max: 200 }) });
const addBody = object({ userIds: list(userIdField, MAX_IDS) });
const inviteBody = object({ slackIds: list(slackId, MAX_IDS), text: optional(text({ max: 500, multiline: true })) });
const nudgeBody = object({ slackId });

export function slackRoutes(router: Router, ctx: Context): void {
  const enabled = (req: Request) => {
    if (!ctx.options.slack) throw new HttpError(404, "slack_disabled", "Slack isn't set up on this server.");
    return signedIn(ctx, req).account;
  };

  router.add("GET", "/v1/slack/connect/start", (req) => ({ json: ctx.slack.connectStart(enabled(req), req.url.searchParams) }));

  router.add("POST", "/v1/slack/connect/finish", (req) => {
    const account = enabled(req);
    return { json: ctx.slack.finish(account, finishBody(req.body).token) };
  });

  router.add("GET", "/v1/slack/connection", (req) => ({ json: ctx.slack.connection(enabled(req)) }));

  router.add("DELETE", "/v1/slack/connection", (req) => {
    noBody(req.body);
    const account = enabled(req);
    return { json: { ok: true, disconnected: ctx.slack.disconnect(account, req.url.searchParams.get("team")) } };
  });

  router.add("GET", "/v1/slack/people", (req) => ({
    json: ctx.slack.people(enabled(req), req.url.searchParams.get("refresh") === "1"),
  }));

  router.add("POST", "/v1/slack/add", async (req) => {
    const account = enabled(req);
    const body = addBody(req.body);
    ctx.slack.requireConnected(account);
    return { json: { results: await ctx.slack.add(account, body.userIds) } };
  });

  router.add("POST", "/v1/slack/invite", (req) => {
    const account = enabled(req);
    const body = inviteBody(req.body);
    return { json: ctx.slack.invite(account, body.slackIds, body.text) };
  });

  router.add("POST", "/v1/nudges/slack", (req) => {
    const account = enabled(req);
    return { json: ctx.slack.nudge(account, nudgeBody(req.body).slackId) };
  });

  // The stand-in Slack's consent step, where Slack's own page would be.
  router.add("GET", "/slack/oauth/authorize", (req) => ctx.slack.consentPage(req.url.searchParams.get("state") ?? ""));
  router.add("POST", "/slack/oauth/authorize", (req) => ctx.slack.consent(new URLSearchParams(req.rawBody)));
}
