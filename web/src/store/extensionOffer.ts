// The browser extension's primer (offered once per browser) and handing the extension a session of its own.

import type { ExtensionHello } from "../desktop";
import { extensionBrowser, offerExtension } from "../extension";
import { EXTENSION_ASKED } from "./constants";
import type { StoreCore } from "./core";
import { home, setMode } from "./operations";
import type { RaceNext, SignInStep } from "./types";

/** Tabs that hear the same hello wait a random time up to this, so that usually only one asks. */
const HAND_OVER_SPREAD_MS = 1_500;

/** This browser can add the extension (the dependency decides under test). */
export function canOfferExtension(c: StoreCore): boolean {
  return c.deps.offerExtension ?? offerExtension();
}

/** Never in the shell, never while the extension feeds this tab, never once answered in this browser. */
export function shouldAskExtension(c: StoreCore): boolean {
  if (c.desktop !== null || c.state.extensionConnected) return false;
  if (c.deps.sessions.getPref(EXTENSION_ASKED) !== null) return false;
  return canOfferExtension(c);
}

export function answerExtension(c: StoreCore): void {
  c.deps.sessions.setPref(EXTENSION_ASKED, "1");
}

/** The primer, returning to Settings when opened from there, else home. */
export function openExtension(c: StoreCore): void {
  c.extensionReturn = c.state.mode === "settings" ? "settings" : home(c);
  c.set({ editingStatus: false });
  setMode(c, "extension");
}

/** Closing counts as an answer. */
export function closeExtension(c: StoreCore): void {
  answerExtension(c);
  setMode(c, c.extensionReturn);
}

/** After the race cards of a new account: the extension step first when it should be offered. */
export function askExtensionFirst(c: StoreCore, next: RaceNext): SignInStep {
  return shouldAskExtension(c) ? { step: "extension", next } : next;
}

/** A while after a session began, on the buddy list in view. */
export function maybeAskExtension(c: StoreCore): void {
  const s = c.state;
  if (s.phase === "ready" && s.mode === "list" && s.visible && shouldAskExtension(c)) openExtension(c);
}

/**
 * Each hello of the extension: when it holds no session for the signed-in account, this tab asks the
 * server for a report-only one and hands it over, checking the account before asking and again after.
 */
export async function linkExtension(c: StoreCore, hello: ExtensionHello): Promise<void> {
  const session = c.session;
  session.extensionHello = hello;
  const account = c.saved?.me.id;
  if (account === undefined || hello.acct === account || session.linkingExtension) return;
  session.linkingExtension = true;
  try {
    await new Promise((resolve) => setTimeout(resolve, Math.random() * HAND_OVER_SPREAD_MS));
    const latest = session.extensionHello;
    if (c.saved?.me.id !== account || latest === null || latest.acct === account) return;
    const answer = await c.deps.api.extensionSession(latest.browserId, extensionBrowser() ?? "Chrome");
    if (c.saved?.me.id === account && answer.userId === account) {
      c.deps.tracker?.handOver?.(answer.session, answer.userId, c.deps.api.baseUrl);
    }
  } catch (error) {
    console.warn("Ambrel: couldn't hand the browser extension a session", error);
  } finally {
    session.linkingExtension = false;
  }
}
