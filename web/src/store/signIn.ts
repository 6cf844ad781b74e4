// Signing in: the sign-in buttons, e-mail codes, the development login, providers, and the first-launch guess.

import { type SessionResponse, sessionAnswer } from "@ambrel/protocol";
import { makePkce, providerStartUrl, signInErrorText } from "../accounts";
import { ApiError, checked, FALLBACK_MESSAGE } from "../api";
import type { StoreCore } from "./core";
import { errorText } from "./helpers";
import { loadInvite } from "./invites";
import { loadNotHereYet } from "./notHereYet";
import { upsert } from "./operations";
import { begin } from "./session";
import type { RaceNext, SignInStep } from "./types";

const DECLINED_INVITES = "declinedInvites";
const CODE_DIGITS = 6;

/**
 * The server's sign-in buttons; an older server that cannot say offers e-mail only. A session that began
 * before the answer came loads its Not here yet rows once the server says it offers Slack.
 */
export async function loadProviders(c: StoreCore): Promise<void> {
  try {
    const providers = await c.deps.api.providers();
    c.set({ providers });
    if (providers.slackConnect) void loadNotHereYet(c);
  } catch {
    if (c.state.providers === null) c.set({ providers: { email: true, providers: [], slackConnect: false } });
  }
}

function declinedInvites(c: StoreCore): string[] {
  return (c.deps.sessions.getPref(DECLINED_INVITES) ?? "").split(",").filter((code) => code !== "");
}

/** A desktop first launch: did someone on this network send you an invite or nudge link within the hour? */
export async function guessInvite(c: StoreCore): Promise<void> {
  let answer;
  try {
    answer = await c.deps.api.pendingInvite();
  } catch {
    return;
  }
  const { code, displayName } = answer;
  if (!code || !displayName || declinedInvites(c).includes(code)) return;
  const s = c.state;
  if (s.phase !== "signIn" || s.signIn.step !== "email" || s.invite !== null) return;
  c.set({ signIn: { step: "guess", code, inviter: displayName, nudgers: answer.nudgers ?? [] } });
}

export function answerInviteGuess(c: StoreCore, yes: boolean): void {
  const guess = c.state.signIn;
  if (guess.step !== "guess") return;
  if (yes) {
    const nudgers = guess.nudgers.length > 0 ? { nudgers: guess.nudgers } : {};
    c.set({ invite: { code: guess.code, inviter: guess.inviter, ...nudgers } });
  } else {
    // That link is not asked about again.
    c.deps.sessions.setPref(DECLINED_INVITES, [...declinedInvites(c), guess.code].join(","));
  }
  c.set({ signIn: { step: "email" } });
}

/** The invite that goes along with a sign-in. */
function inviteForSignIn(c: StoreCore): string | undefined {
  const invite = c.state.invite;
  return invite && invite.error === undefined ? invite.code : undefined;
}

function failed(c: StoreCore, error: unknown): void {
  c.set({ busy: false, signInError: errorText(error) });
}

/** Any sign-in's answer: stores it, chooses the first onboarding step and begins the session. */
function finishSignIn(c: StoreCore, answer: SessionResponse, deviceId: string): void {
  const response = checked(sessionAnswer, answer, "sign-in answer");
  // Another way of signing in finished first: one session at a time.
  if (c.saved !== null) {
    c.set({ busy: false });
    return;
  }
  const saved = { session: response.session, me: response.user, matrix: response.matrix, deviceId };
  c.deps.sessions.save(saved);
  const friend = response.friend;
  if (friend) upsert(c, friend);
  const newUser = response.newUser !== false;
  let step: SignInStep;
  if (friend || newUser) {
    const next: RaceNext = friend ? { step: "inviter", friendId: friend.id } : { step: "friends" };
    // A new account learns the race first.
    step = newUser ? { step: "race", page: 0, next } : next;
  } else {
    step = { step: "email" };
  }
  c.set((s) => ({
    busy: false,
    signInError: null,
    signIn: step,
    mode: step.step === "email" ? "list" : "onboarding",
    invite: friend ? null : s.invite,
    nudgedBy: response.nudgedBy ?? [],
  }));
  begin(c, saved, true);
}

export async function submitEmail(c: StoreCore, email: string): Promise<void> {
  const address = email.trim();
  if (address === "") return;
  c.set({ busy: true, signInError: null });
  try {
    await c.deps.api.startEmail(address);
    // Signed in another way meanwhile: no code step over the session.
    c.set(c.saved === null ? { busy: false, signIn: { step: "code", email: address } } : { busy: false });
  } catch (error) {
    failed(c, error);
  }
}

export async function submitCode(c: StoreCore, email: string, raw: string, displayName?: string): Promise<void> {
  const code = raw.replace(/\D/g, "");
  if (code.length !== CODE_DIGITS) {
    c.set({ signInError: "The code is 6 digits." });
    return;
  }
  c.set({ busy: true, signInError: null });
  const deviceId = c.deps.sessions.deviceId();
  try {
    const response = await c.deps.api.verifyEmail({
      email,
      code,
      deviceId,
      ...(displayName !== undefined ? { displayName } : {}),
      ...optionalInvite(inviteForSignIn(c)),
    });
    finishSignIn(c, response, deviceId);
  } catch (error) {
    if (error instanceof ApiError && error.code === "needs_display_name") {
      c.set({ busy: false, signIn: { step: "name", email, code } });
    } else {
      failed(c, error);
    }
  }
}

function optionalInvite(invite: string | undefined): { invite?: string } {
  return invite === undefined ? {} : { invite };
}

/** The handle-only sign-in of development builds. */
export async function devSignIn(c: StoreCore, handle: string, displayName?: string): Promise<void> {
  const name = handle.trim().toLowerCase();
  if (name === "") return;
  const shown = displayName?.trim();
  c.set({ busy: true, signInError: null });
  const deviceId = c.deps.sessions.deviceId();
  try {
    const response = await c.deps.api.devLogin({
      handle: name,
      deviceId,
      ...(shown ? { displayName: shown } : {}),
      ...optionalInvite(inviteForSignIn(c)),
    });
    finishSignIn(c, response, deviceId);
  } catch (error) {
    failed(c, error);
  }
}

/** Inside the shell, outside pages open in the default browser and come back as app links. */
export function viaBrowser(c: StoreCore): boolean {
  return typeof c.desktop?.openExternal === "function";
}

/** Leaves the page for an outside address: the `navigate` dependency, else the shell's browser, else the page. */
export function leaveFor(c: StoreCore, url: string): void {
  const { navigate } = c.deps;
  const desktop = c.desktop;
  if (navigate) navigate(url);
  else if (desktop?.openExternal) desktop.openExternal(url);
  else globalThis.location.assign(url);
}

/** The origin the server sends the browser back to. */
export function pageOrigin(c: StoreCore): string {
  return c.deps.origin ?? globalThis.location.origin;
}

export async function signInWith(c: StoreCore, providerId: string): Promise<void> {
  const provider = c.state.providers?.providers.find((p) => p.id === providerId);
  const pending = c.deps.pending;
  if (!provider || !pending) return;
  c.set({ busy: true, signInError: null });
  try {
    const { verifier, challenge } = await makePkce();
    const invite = inviteForSignIn(c);
    pending.saveSignIn({ verifier, provider: provider.id, name: provider.name, ...optionalInvite(invite), at: c.now() });
    const app = viaBrowser(c);
    const url = providerStartUrl(c.deps.api.baseUrl, provider.start, {
      origin: pageOrigin(c),
      challenge,
      ...optionalInvite(invite),
      app,
    });
    if (url === null) throw new Error(FALLBACK_MESSAGE);
    leaveFor(c, url);
    if (app) c.set({ busy: false });
  } catch (error) {
    failed(c, error);
  }
}

/** The return from a provider, from the page's address or an app link. */
export async function finishProviderSignIn(c: StoreCore, route: { token: string | null; error: string | null }): Promise<void> {
  // A return while a session runs would start a second one beside it.
  if (c.saved !== null) return;
  const pending = c.deps.pending?.takeSignIn() ?? null;
  const invite = pending?.invite;
  if (route.error !== null) {
    if (invite && c.state.invite === null) void loadInvite(c, invite);
    c.set({ busy: false, signInError: signInErrorText(route.error, pending?.name ?? null) });
    return;
  }
  // Without this tab's pending sign-in the token is not this page's.
  if (!route.token || pending === null) return;
  if (invite && c.state.invite === null) c.set({ invite: { code: invite, inviter: null } });
  c.set({ busy: true, signInError: null });
  const deviceId = c.deps.sessions.deviceId();
  try {
    const response = await c.deps.api.oauthExchange({
      token: route.token,
      verifier: pending.verifier,
      deviceId,
      ...optionalInvite(invite),
    });
    finishSignIn(c, response, deviceId);
  } catch (error) {
    failed(c, error);
  }
}

export function backToEmail(c: StoreCore): void {
  c.set({ signIn: { step: "email" }, signInError: null });
}
