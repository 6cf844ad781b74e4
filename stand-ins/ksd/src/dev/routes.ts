// Routes that exist only in development (--dev): the mail and Slack messages the server "sent".

import type { Context } from "../context";
import type { Router } from "../http/router";

export function devRoutes(router: Router, ctx: Context): void {
  router.add("GET", "/v1/dev/outbox", (req) => {
    const to = req.url.searchParams.get("to")?.trim().toLowerCase();
    return { json: { mails: ctx.email.outbox.filter((m) => to === undefined || m.to === to) } };
  });

  router.add("GET", "/v1/dev/slack/messages", () => ({ json: { messages: ctx.slack.messages } }));
}
