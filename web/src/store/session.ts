// A signed-in session from start to end: launch, app links, the session's connections, sign-out, disposal.

import type { MatrixCredentials } from "@ambrel/protocol";
import { routeFromAppLink, type Route } from "../accounts";
import { ApiError } from "../api";
import { emptyBoard } from "../boards";
import { StatusReporter } from "../desktop";
import type { Saved } from "../session";
import { EXTENSION_ASK_MS, TICK_MS } from "./constants";
import type { StoreCore } from "./core";
import { handle } from "./frames";
import { acceptInvite, isOwnInvite, loadInvite, OWN_INVITE } from "./invites";
import { scheduleHoverHint } from "./lessons";
import { chatEvents } from "./chatEvents";
import { home, openList } from "./modes";
import { linkExtension, maybeAskExtension } from "./extensionOffer";
import { finishProviderSignIn, guessInvite, loadProviders } from "./signIn";
import { loadNotHereYet } from "./notHereYet";
import { finishSlackConnect } from "./slack";
import { applySnapshot, tick } from "./standings";
import { emptySettings, emptySlack } from "./state";
import type { ChatLike } from "./types";

export const SIGNED_OUT = "You've been signed out. Sign in again.";
export const ACCOUNT_DELETED = "Your account was deleted.";

export function refusedSession(error: unknown): boolean {
  return error instanceof ApiError && error.status === 401;
}

/** Once, at page load. */
export function launch(c: StoreCore, options: { inviteCode?: string; route?: Route } = {}): void {
  c.timers.startTick(TICK_MS, () => tick(c));
  const route: Route =
    options.route ?? (options.inviteCode ? { kind: "invite", code: options.inviteCode } : { kind: "home" });
  if (route.kind === "invite") void loadInvite(c, route.code);
  void loadProviders(c);
  const saved = c.deps.sessions.load();
  if (saved) {
    // A sign-in route belongs to a sign-in that is no longer needed.
    begin(c, saved);
    if (route.kind === "slack") void finishSlackConnect(c, route);
  } else {
    c.set({ phase: "signIn", mode: "onboarding", signIn: { step: "email" } });
    if (route.kind === "signin") void finishProviderSignIn(c, route);
    else if (route.kind === "home" && c.desktop) void guessInvite(c);
  }
  const desktop = c.desktop;
  if (desktop?.onLink) c.unsubscribeLinks = desktop.onLink((link) => openLink(c, link));
}

/** An app link on the program's scheme. */
export function openLink(c: StoreCore, link: string): void {
  const route = routeFromAppLink(link);
  switch (route.kind) {
    case "invite":
      if (c.state.phase === "ready") {
        if (isOwnInvite(c, route.code)) {
          c.showToast(OWN_INVITE);
          return;
        }
        // A link alone never makes friends while signed in: the list asks Accept or Not now.
        if (c.state.mode !== "onboarding") openList(c);
      } else if (c.state.signIn.step === "guess") {
        c.set({ signIn: { step: "email" } });
      }
      void loadInvite(c, route.code);
      return;
    case "signin":
      void finishProviderSignIn(c, route);
      return;
    case "slack":
      void finishSlackConnect(c, route);
      return;
  }
}

/** Starts a signed-in session: a saved one at launch, or one a sign-in just made (`fresh`). */
export function begin(c: StoreCore, saved: Saved, fresh = false): void {
  const { api } = c.deps;
  c.saved = saved;
  c.inputAt = c.now();
  c.sentPresence = null;
  api.session = saved.session;

  const s = c.state;
  const mode =
    s.mode === "onboarding" || s.mode === "list"
      ? s.mode
      : s.layout === "tray" && s.visible
        ? "list"
        : home(c);
  c.set({ phase: "ready", me: saved.me, mode });
  if (mode === "rest") scheduleHoverHint(c);

  const tracker = c.desktop ?? c.deps.tracker ?? null;
  const live = c.deps.makeLive(api, { reporter: tracker !== null });
  c.live = live;
  live.onMessage = (frame) => {
    if (c.live === live) handle(c, frame);
  };
  live.onState = (state) => {
    if (c.live !== live) return;
    c.set({ live: state.kind });
    if (state.kind === "unauthorized") signOut(c, SIGNED_OUT);
  };
  live.setInterest(c.state.visible ? "full" : "summary");

  if (tracker) {
    c.reporter = new StatusReporter(
      (frame) => live.report(frame),
      () => live.connected,
      () => c.now(),
      c.desktop ? null : "online",
    );
    c.unsubscribeTracker = tracker.onSnapshot((snapshot) => applySnapshot(c, snapshot));
    const feed = c.deps.tracker;
    if (!c.desktop && feed?.onHello) c.unsubscribeHello = feed.onHello((hello) => void linkExtension(c, hello));
  }
  live.start();
  c.timers.start("extensionAsk", EXTENSION_ASK_MS, () => maybeAskExtension(c));
  startChat(c, saved.matrix);

  const session = saved.session;
  api.me().then(
    (me) => {
      if (c.saved === null || c.session() !== session) return;
      c.set({ me });
      c.saved = { ...c.saved, me };
      c.deps.sessions.save(c.saved);
    },
    (error: unknown) => {
      if (c.session() === session && refusedSession(error)) signOut(c, SIGNED_OUT);
    },
  );

  const invite = c.state.invite;
  if (invite) {
    if (fresh) void acceptInvite(c, invite.code);
    else if (isOwnInvite(c, invite.code)) {
      c.set({ invite: null });
      c.showToast(OWN_INVITE);
    } else if (invite.error === undefined && c.state.mode === "rest") {
      // The buddy list opens at once, so the choice shows.
      c.set({ mode: "list" });
    }
  }
  void loadNotHereYet(c);
}

function startChat(c: StoreCore, credentials: MatrixCredentials): void {
  let chat: ChatLike | null = null;
  chat = c.deps.makeChat(chatEvents(c, () => chat !== null && c.chat === chat));
  c.chat = chat;
  chat.watch(Object.values(c.state.friends).map((f) => f.roomId));
  chat.start(credentials).catch((error: unknown) => console.error("Ambrel: chat failed to start", error));
}

/** Ends the reporter and the tracker and hello subscriptions. */
function stopReporting(c: StoreCore): void {
  c.unsubscribeTracker?.();
  c.unsubscribeHello?.();
  c.unsubscribeTracker = c.unsubscribeHello = null;
  c.extensionHello = null;
  c.reporter = null;
}

/**
 * Stops and drops the live channel and the chat service; with `wipe` the chat service also deletes this
 * device's local Matrix stores (not awaited; a failure leaves nothing to do).
 */
function endConnections(c: StoreCore, wipe: boolean): void {
  const live = c.live;
  const chat = c.chat;
  c.live = null;
  c.chat = null;
  live?.stop();
  if (wipe && chat?.wipe) chat.wipe().catch(() => {});
  else chat?.stop();
}

/** Signs out on this device; `serverLogout` false when the server has already ended the session. */
export function signOut(
  c: StoreCore,
  message?: string | null,
  options: { serverLogout?: boolean } = {},
): void {
  // Sign-out triggers callbacks that may ask for another.
  if (c.signingOut) return;
  c.signingOut = true;
  try {
    const { api, sessions, askers } = c.deps;
    const saved = c.saved;
    if (c.desktop === null && saved) c.deps.tracker?.forget?.(saved.me.id);
    c.timers.cancel("extensionAsk");
    stopReporting(c);

    endConnections(c, true);

    c.deliveredPoints.clear();
    c.timers.cancel("slackPoll");
    c.timers.cancel("hint");
    c.timers.cancel("lesson");
    c.raceNext = null;
    if (saved && askers) askers.clear(saved.matrix.userId, saved.deviceId);
    if (api.session !== null && options.serverLogout !== false) void api.logout();
    api.session = null;
    // The next sign-in is a fresh Matrix device with new end-to-end keys.
    sessions.clear();
    sessions.resetDeviceId();

    c.saved = null;
    c.helloSeen = false;
    c.sentPresence = null;
    c.stoppedBurningAt.clear();
    c.selfStoppedBurningAt = undefined;
    c.onlineAnnouncedAt.clear();
    c.helloAt = undefined;
    c.youId = null;
    c.otherDevices.clear();
    c.selfDevice = null;
    c.lastBoard = null;
    c.recorder?.cancel();
    c.recorder = null;
    c.lastAlert = null;

    c.set((s) => ({
      phase: "signIn",
      mode: "onboarding",
      signIn: { step: "email" },
      signInError: message ?? null,
      me: null,
      self: null,
      chatFriendId: null,
      friends: {},
      requests: [],
      messages: {},
      unread: {},
      typing: {},
      hasMore: {},
      encrypted: {},
      bannerRoom: null,
      bannerReaction: null,
      recording: null,
      liveMoment: null,
      raceLesson: null,
      chatReady: false,
      live: "idle",
      slack: emptySlack(),
      settings: emptySettings(),
      board: emptyBoard(),
      busy: false,
      e2ee: { kind: "checking" },
      recovery: { busy: false, error: null },
      keyAsks: [],
      handoff: "idle",
      nudge: { invitable: [], confirming: null, nudgedAt: s.nudge.nudgedAt },
      nudgedBy: [],
      // A link opened while signed in was for this account.
      invite: null,
    }));
    c.notHereYetLoadedAt = -Infinity;
    c.recoveryReturn = null;
  } finally {
    c.signingOut = false;
  }
}

/** The view unmounted: every timer, subscription and connection stops. */
export function dispose(c: StoreCore): void {
  c.timers.cancelAll();
  c.unsubscribeLinks?.();
  c.unsubscribeLinks = null;
  stopReporting(c);
  endConnections(c, false);
}

/** The homeserver logged this device out: fresh Matrix credentials and a new chat service. */
export async function refreshMatrix(c: StoreCore): Promise<void> {
  if (c.saved === null) return;
  const session = c.session();
  let credentials: MatrixCredentials;
  try {
    credentials = await c.deps.api.matrixLogin();
  } catch (error) {
    if (c.session() === session && refusedSession(error)) signOut(c, SIGNED_OUT);
    return;
  }
  // Signed out, or signed in again, while the credentials were on their way.
  if (c.saved === null || c.session() !== session) return;
  c.saved = { ...c.saved, matrix: credentials };
  c.deps.sessions.save(c.saved);
  c.chat?.stop();
  startChat(c, credentials);
}
