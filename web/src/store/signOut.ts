// Signing out on this device: the session's scope ends and the state starts again from its first values.

import { ApiError } from "../api";
import type { StoreCore } from "./core";
import { SessionScope } from "./sessionScope";
import { initialState } from "./state";
import type { State } from "./types";

export const SIGNED_OUT = "You've been signed out. Sign in again.";
export const ACCOUNT_DELETED = "Your account was deleted.";

export function refusedSession(error: unknown): boolean {
  return error instanceof ApiError && error.status === 401;
}

/** What belongs to the page and this device rather than to an account, and so stays over a sign-out. */
function keptOverSignOut(s: State): Partial<State> {
  const { visible, front, layout, listHeight, providers, soundOn, showOffline, hints } = s;
  const { extensionConnected, extensionViaApp, extensionOwn, crypto, toast, flare, shake, now } = s;
  const { editingStatus, statusEmojiPicker, availabilityMenu } = s;
  return {
    visible,
    front,
    layout,
    listHeight,
    providers,
    soundOn,
    showOffline,
    hints,
    extensionConnected,
    extensionViaApp,
    extensionOwn,
    crypto,
    toast,
    flare,
    shake,
    now,
    editingStatus,
    statusEmojiPicker,
    availabilityMenu,
  };
}

/** Signs out on this device; `serverLogout` false when the server has already ended the session. */
export function signOut(c: StoreCore, message?: string | null, options: { serverLogout?: boolean } = {}): void {
  // Sign-out triggers callbacks that may ask for another.
  if (c.signingOut) return;
  c.signingOut = true;
  try {
    const { api, sessions, askers } = c.deps;
    const saved = c.saved;
    if (c.desktop === null && saved) c.deps.tracker?.forget?.(saved.me.id);
    c.session.end(true);
    if (saved && askers) askers.clear(saved.matrix.userId, saved.deviceId);
    if (api.session !== null && options.serverLogout !== false) void api.logout();
    api.session = null;
    // The next sign-in is a fresh Matrix device with new end-to-end keys.
    sessions.clear();
    sessions.resetDeviceId();
    c.session = new SessionScope(null);

    c.set((s) => {
      const fresh = initialState(s.layout, c.now(), s.hints, sessions);
      return {
        ...fresh,
        ...keptOverSignOut(s),
        phase: "signIn",
        mode: "onboarding",
        signInError: message ?? null,
        nudge: { ...fresh.nudge, nudgedAt: s.nudge.nudgedAt },
      };
    });
  } finally {
    c.signingOut = false;
  }
}
