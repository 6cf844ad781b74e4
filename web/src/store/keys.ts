// The encryption hand-off as the live frames reach it: other devices' asks and the end of an ask.

import type { KeyRequest } from "@ambrel/protocol";
import type { StoreCore } from "./core";

/** Fetches the other devices' open asks; the asking flow comes with the encryption group. */
export function refreshKeyAsks(_c: StoreCore): void {}

/** Continues this device's earlier ask; the asking flow comes with the encryption group. */
export function resumeAsk(_c: StoreCore): void {}

/** Another device asks for the keys; its prompt comes with the encryption group. */
export function onKeyAsk(_c: StoreCore, _ask: KeyRequest): void {}

/** An ask was answered or withdrawn: its prompt goes. */
export function onKeyAskDone(c: StoreCore, id: string, _deviceId: string, _outcome: string): void {
  if (c.state.keyAsks.some((ask) => ask.id === id)) {
    c.set((s) => ({ keyAsks: s.keyAsks.filter((ask) => ask.id !== id) }));
  }
}

/** Withdraws this device's ask; the asking flow comes with the encryption group. */
export async function stopAskingForKeys(_c: StoreCore): Promise<void> {}
