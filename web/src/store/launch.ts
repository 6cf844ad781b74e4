// The page's life with the store: launch, the app links it opens, and disposal when the view unmounts.

import { routeFromAppLink, type Route } from "../accounts";
import { TICK_MS } from "./constants";
import type { StoreCore } from "./core";
import { isOwnInvite, loadInvite, OWN_INVITE } from "./invites";
import { openList } from "./modes";
import { begin } from "./session";
import { finishProviderSignIn, guessInvite, loadProviders } from "./signIn";
import { finishSlackConnect } from "./slack";
import { tick } from "./standings";

/** Once, at page load. */
export function launch(c: StoreCore, options: { inviteCode?: string; route?: Route } = {}): void {
  c.timers.startTick(TICK_MS, () => tick(c));
  const route: Route = options.route ?? (options.inviteCode ? { kind: "invite", code: options.inviteCode } : { kind: "home" });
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

/** The view unmounted: every timer, subscription and connection stops. */
export function dispose(c: StoreCore): void {
  c.timers.cancelAll();
  c.unsubscribeLinks?.();
  c.unsubscribeLinks = null;
  c.session.end(false);
}
