// The sign-in endpoints: providers, e-mail code, development sign-in, provider return and exchange,
// Matrix credentials, logout, the extension's report-only session and live tickets.

import type { Context } from "../context";
import type { Router } from "../http/router";
import { noBody, object, optional, text, matching } from "@ambrel/protocol";
import { deviceIdField, deviceNameField, displayNameField, emailField, handleField, inviteCodeField } from "../fields";
import { randomBase32 } from "../secrets";
import { PROVIDER_NAMES } from "./oauth";
import { signedIn } from "./signed-in";
import { attempt } from "./signin";

/** How long a ticket waits for missing rooms before the channel goes on without them. */
const ROOMS_WAIT_MS = 2000;

const signInFields = { deviceId: deviceIdField, deviceName: deviceNameField, invite: optional(inviteCodeField) };

const emailStart = object({ email: emailField });
const emailVerify = object({
  email: emailField,
  code: text({ min: 1, max: 16 }),
  displayName: optional(displayNameField),
  ...signInFields,
});
const devLogin = object({ handle: handleField, displayName: optional(displayNameField), ...signInFields });
const oauthExchange = object({ token: text({ min: 1, max: 200 }), verifier: text({ min: 1, max: 128 }), ...signInFields });
const extensionSession = object({
  browserId: matching(/^[A-Za-z0-9-]{8,64}$/, "bad_browser_id", "A browser id is 8 to 64 letters, digits or dashes."),
  browser: text({ min: 1, max: 32, trim: true }),
});

export function authRoutes(router: Router, ctx: Context): void {
  router.add("GET", "/v1/auth/providers", () => ({
    json: {
      email: true,
      providers: ctx.oauth.providers.map((id) => ({ id, name: PROVIDER_NAMES[id], start: ctx.oauth.startPath(id) })),
      slackConnect: ctx.options.slack,
    },
  }));

  router.add("POST", "/v1/auth/email/start", async (req) => {
    const { email } = emailStart(req.body);
    await attempt(ctx.signInAttempts, req.remote, () => ctx.email.start(email), true);
    return { json: { ok: true } };
  });

  router.add("POST", "/v1/auth/email/verify", async (req) => {
    const body = emailVerify(req.body);
    const putBack = await attempt(ctx.signInAttempts, req.remote, () => ctx.email.claim(body.email, body.code));
    try {
      const identity = {
        find: () => ctx.accounts.byEmailAddress(body.email),
        email: body.email,
        handle: null,
        displayName: body.displayName,
      };
      return { json: await ctx.signIns.finish(identity, body) };
    } catch (err) {
      putBack();
      throw err;
    }
  });

  if (ctx.options.dev) {
    router.add("POST", "/v1/auth/dev", async (req) => {
      const body = devLogin(req.body);
      const response = await ctx.signIns.finish(
        {
          find: () => ctx.accounts.byDevHandle(body.handle),
          email: null,
          handle: body.handle,
          displayName: body.displayName ?? body.handle,
        },
        body,
      );
      return { json: response };
    });
  }

  router.add("GET", "/v1/auth/oauth/:provider/start", (req) => ctx.oauth.start(req.params.provider!, req.url.searchParams));

  router.add("POST", "/v1/auth/oauth/:provider/consent", (req) =>
    ctx.oauth.consent(req.params.provider!, new URLSearchParams(req.rawBody)),
  );

  router.add("POST", "/v1/auth/oauth/exchange", async (req) => {
    const body = oauthExchange(req.body);
    const grant = await attempt(ctx.signInAttempts, req.remote, () => ctx.oauth.exchange(body.token, body.verifier));
    const response = await ctx.signIns.finish(
      {
        find: () => ctx.accounts.byEmailAddress(grant.email),
        email: grant.email,
        handle: null,
        displayName: grant.name,
      },
      { ...body, invite: body.invite ?? grant.invite },
    );
    return { json: response };
  });

  router.add("POST", "/v1/auth/matrix", async (req) => {
    noBody(req.body);
    const { account, device } = signedIn(ctx, req);
    const credentials = await ctx.matrix.signIn(account, device);
    await ctx.push.register(account, device);
    return { json: credentials };
  });

  router.add("POST", "/v1/auth/logout", async (req) => {
    noBody(req.body);
    const { id, session } = ctx.sessions.require(req, "any");
    ctx.sessions.revoke(id);
    const account = ctx.accounts.get(session.userId);
    const device = account?.devices.get(session.deviceId);
    if (account && device && !ctx.sessions.deviceHasSession(session.userId, session.deviceId)) {
      ctx.presence.signedOut(account, device);
      // Its ask for the keys goes with it: nobody is there to open an answer.
      ctx.keys.withdraw(account, device);
      ctx.push.forgetDevice(session.userId, session.deviceId);
      await ctx.matrix.signOut(device);
    }
    return { json: { ok: true } };
  });

  const extensionDevices = new Map<string, string>();
  router.add("POST", "/v1/auth/extension", (req) => {
    const body = extensionSession(req.body);
    const { account } = signedIn(ctx, req);
    const key = `${account.id} ${body.browserId}`;
    let deviceId = extensionDevices.get(key);
    if (!deviceId) extensionDevices.set(key, (deviceId = `KSEXT${randomBase32(11).toUpperCase()}`));
    ctx.accounts.device(account, deviceId, `Ambrel extension (${body.browser})`, "extension");
    // One report-only session per browser: a new one replaces the last.
    ctx.sessions.revokeWhere((s) => s.userId === account.id && s.deviceId === deviceId);
    const { token } = ctx.sessions.issue({ userId: account.id, deviceId, kind: "report", createdAt: ctx.now() });
    return { json: { session: token, userId: account.id, deviceId } };
  });

  router.add("POST", "/v1/live/ticket", async (req) => {
    noBody(req.body);
    const { id, session } = ctx.sessions.require(req, "any");
    const account = ctx.accounts.get(session.userId);
    // Rooms a friendship still lacks go into this hello when the homeserver answers in time.
    if (account && session.kind === "user") {
      await Promise.race([ctx.friendships.ensureRooms(account), new Promise((r) => setTimeout(r, ROOMS_WAIT_MS).unref())]);
    }
    return { json: { ticket: ctx.tickets.issue(id) } };
  });
}
