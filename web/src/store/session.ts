// A signed-in session's start: its scope, connections, the status reporter and chat service, and the Matrix refresh.

import { type MatrixCredentials, matrixCredentials, meRecord } from "@ambrel/protocol";
import { checked } from "../api";
import { StatusReporter } from "../desktop";
import type { Saved } from "../session";
import { chatEvents } from "./chatEvents";
import { EXTENSION_ASK_MS } from "./constants";
import type { StoreCore } from "./core";
import { linkExtension, maybeAskExtension } from "./extensionOffer";
import { handle } from "./frames";
import { acceptInvite, isOwnInvite, OWN_INVITE } from "./invites";
import { scheduleHoverHint } from "./lessons";
import { loadNotHereYet } from "./notHereYet";
import { home } from "./operations";
import { SessionScope } from "./sessionScope";
import { refusedSession, SIGNED_OUT, signOut } from "./signOut";
import { applySnapshot } from "./standings";
import type { ChatLike } from "./types";

/** Starts a signed-in session: a saved one at launch, or one a sign-in just made (`fresh`). */
export function begin(c: StoreCore, saved: Saved, fresh = false): void {
  const { api } = c.deps;
  c.session.end(false);
  const session = new SessionScope(saved);
  c.session = session;
  c.inputAt = c.now();
  api.session = saved.session;

  const s = c.state;
  const mode = s.mode === "onboarding" || s.mode === "list" ? s.mode : s.layout === "tray" && s.visible ? "list" : home(c);
  c.set({ phase: "ready", me: saved.me, mode });
  if (mode === "rest") scheduleHoverHint(c);

  const tracker = c.desktop ?? c.deps.tracker ?? null;
  const live = c.deps.makeLive(api, { reporter: tracker !== null });
  session.live = live;
  live.onMessage = (frame) => {
    if (session.live === live) c.act(() => handle(c, frame));
  };
  live.onState = (state) => {
    if (session.live !== live) return;
    c.act(() => {
      c.set({ live: state.kind });
      if (state.kind === "unauthorized") signOut(c, SIGNED_OUT);
    });
  };
  live.setInterest(c.state.visible ? "full" : "summary");

  if (tracker) {
    session.reporter = new StatusReporter(
      (frame) => live.report(frame),
      () => live.connected,
      () => c.now(),
      c.desktop ? null : "online",
    );
    session.unsubscribeTracker = tracker.onSnapshot((snapshot) => applySnapshot(c, snapshot));
    const feed = c.deps.tracker;
    if (!c.desktop && feed?.onHello) session.unsubscribeHello = feed.onHello((hello) => void linkExtension(c, hello));
  }
  live.start();
  session.timers.start("extensionAsk", EXTENSION_ASK_MS, () => maybeAskExtension(c));
  startChat(c, saved.matrix);

  const inSession = c.guard();
  api
    .me()
    .then((answer) => checked(meRecord, answer, "profile"))
    .then(
      (me) => {
        if (!inSession()) return;
        c.set({ me });
        session.saved = { ...(session.saved ?? saved), me };
        c.deps.sessions.save(session.saved);
      },
      (error: unknown) => {
        if (inSession() && refusedSession(error)) signOut(c, SIGNED_OUT);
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
  const current = () => chat !== null && c.session.chat === chat;
  chat = c.deps.makeChat(chatEvents(c, current, () => void refreshMatrix(c)));
  c.session.chat = chat;
  chat.watch(Object.values(c.state.friends).map((f) => f.roomId));
  chat.start(credentials).catch((error: unknown) => console.error("Ambrel: chat failed to start", error));
}

/** The homeserver logged this device out: fresh Matrix credentials and a new chat service. */
export async function refreshMatrix(c: StoreCore): Promise<void> {
  const session = c.session;
  if (session.saved === null) return;
  const inSession = c.guard();
  let credentials: MatrixCredentials;
  try {
    credentials = checked(matrixCredentials, await c.deps.api.matrixLogin(), "Matrix credentials");
  } catch (error) {
    if (inSession() && refusedSession(error)) signOut(c, SIGNED_OUT);
    return;
  }
  // Signed out, or signed in again, while the credentials were on their way.
  if (!inSession() || session.saved === null) return;
  session.saved = { ...session.saved, matrix: credentials };
  c.deps.sessions.save(session.saved);
  session.chat?.stop();
  startChat(c, credentials);
}
