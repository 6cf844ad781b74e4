// The extension offer, the extension's hand-over and the leaderboard as the session and the tick reach them.

import type { ExtensionHello } from "../desktop";
import type { StoreCore } from "./core";
import type { RaceNext, SignInStep } from "./types";

/** Keeps the extension's latest hello; the session hand-over comes with the profile group. */
export function linkExtension(c: StoreCore, hello: ExtensionHello): void {
  c.extensionHello = hello;
}

/** The extension offer after a session begins; it comes with the profile group. */
export function maybeAskExtension(_c: StoreCore): void {}

/** The step after the race cards; the extension step comes with the profile group. */
export function askExtensionFirst(_c: StoreCore, next: RaceNext): SignInStep {
  return next;
}

/** Fetches the shown leaderboard; it comes with the profile group. */
export async function loadBoard(_c: StoreCore): Promise<void> {}
