// Sign-in with a provider, PKCE S256: the start link, a local stand-in of each provider's consent
// step, and the one-time token that the page trades, with its verifier, for a session.

import type { ProviderId } from "@ambrel/protocol";
import type { Reply } from "../http/router";
import { badRequest } from "../http/errors";
import { consentPage, messagePage } from "../http/pages";
import { INVITE_CODE, isEmailAddress } from "../fields";
import { returnTarget, returnUrl } from "../returns";
import type { ReturnTo } from "../returns";
import { SecretTable, s256, sameSecret } from "../secrets";

export const PROVIDER_NAMES: Record<ProviderId, string> = {
  apple: "Apple",
  google: "Google",
  github: "GitHub",
  slack: "Slack",
};

/** The consent step must be finished within this time, and the token traded within as long again. */
export const SIGNIN_TTL_MS = 10 * 60_000;

/** Sign-ins waiting for their consent step, and tokens waiting to be traded, are held at most this many each. */
export const MAX_PENDING_SIGNINS = 10_000;

const CHALLENGE = /^[A-Za-z0-9_-]{43}$/;
const VERIFIER = /^[A-Za-z0-9._~-]{43,128}$/;

interface Flow {
  provider: ProviderId;
  challenge: string;
  returnTo: ReturnTo;
  invite?: string;
  expiresAt: number;
}

/** What the provider vouched for, waiting to be traded for a session. */
export interface Grant {
  provider: ProviderId;
  email: string;
  name: string;
  challenge: string;
  invite?: string;
  expiresAt: number;
}

const tokenExpired = () => badRequest("token_expired", "That sign-in took too long. Try again.");

export class ProviderSignIn {
  private readonly flows = new SecretTable<Flow>();
  private readonly grants = new SecretTable<Grant>();

  constructor(
    readonly providers: readonly ProviderId[],
    private readonly allowedOrigins: ReadonlySet<string>,
    private readonly now: () => number,
    private readonly maxPending = MAX_PENDING_SIGNINS,
  ) {}

  startPath(provider: ProviderId): string {
    return `/v1/auth/oauth/${provider}/start`;
  }

  /** The start link: the return address is checked first; then the stand-in consent page. */
  start(provider: string, query: URLSearchParams): Reply {
    let returnTo: ReturnTo;
    try {
      returnTo = returnTarget(query, this.allowedOrigins);
    } catch (err) {
      return { html: messagePage("Can't sign in", (err as Error).message), status: 400 };
    }
    const known = this.providers.find((p) => p === provider);
    if (!known) return { redirect: returnUrl(returnTo, "signin", { error: "unknown_provider" }) };
    const challenge = query.get("challenge") ?? "";
    if (!CHALLENGE.test(challenge)) return { redirect: returnUrl(returnTo, "signin", { error: "provider_error" }) };
    const invite = query.get("invite") ?? "";
    const flow: Flow = { provider: known, challenge, returnTo, expiresAt: this.now() + SIGNIN_TTL_MS };
    if (INVITE_CODE.test(invite)) flow.invite = invite;
    const { token } = this.issue(this.flows, flow);
    const name = PROVIDER_NAMES[known];
    return {
      html: consentPage(
        `Sign in with ${name}`,
        `This is the local stand-in for ${name}. Choose the account to sign in as.`,
        `/v1/auth/oauth/${known}/consent`,
        token,
        [
          { name: "email", label: "E-mail", value: "", type: "email" },
          { name: "name", label: "Name", value: "" },
        ],
      ),
    };
  }

  /** The consent form's answer: back to the page with a one-time token, or with an error. */
  consent(provider: string, form: URLSearchParams): Reply {
    const flow = this.flows.take(form.get("state") ?? "");
    if (!flow || flow.provider !== provider || this.now() >= flow.expiresAt) {
      return { html: messagePage("Can't sign in", "That sign-in took too long. Start again."), status: 400 };
    }
    if (form.get("decision") !== "allow") return { redirect: returnUrl(flow.returnTo, "signin", { error: "access_denied" }) };
    const email = (form.get("email") ?? "").trim().toLowerCase();
    const name = (form.get("name") ?? "").trim() || email.split("@")[0]!;
    if (!isEmailAddress(email) || name.length > 40) {
      return { redirect: returnUrl(flow.returnTo, "signin", { error: "provider_error" }) };
    }
    const grant: Grant = {
      provider: flow.provider,
      email,
      name,
      challenge: flow.challenge,
      expiresAt: this.now() + SIGNIN_TTL_MS,
    };
    if (flow.invite) grant.invite = flow.invite;
    const { token } = this.issue(this.grants, grant);
    return { redirect: returnUrl(flow.returnTo, "signin", { token }) };
  }

  /** Stores a pending step, letting go of expired ones and, past the cap, of the oldest. */
  private issue<T extends { expiresAt: number }>(table: SecretTable<T>, value: T): { token: string } {
    const now = this.now();
    table.prune((pending) => now >= pending.expiresAt, this.maxPending - 1);
    return table.issue(value);
  }

  /** Trades a token and its PKCE verifier for what the provider vouched for; each token works once. */
  exchange(token: string, verifier: string): Grant {
    const grant = this.grants.take(token);
    if (!grant || this.now() >= grant.expiresAt) throw tokenExpired();
    if (!VERIFIER.test(verifier) || !sameSecret(s256(verifier), grant.challenge)) {
      throw badRequest("bad_verifier", "That sign-in was started somewhere else. Try again.");
    }
    return grant;
  }
}
