// The recovery steps over whatever the island was doing: the new key shown once, and entering a key.

import type { StoreCore } from "./core";
import { onIsland } from "./helpers";
import { setMode } from "./operations";
import type { SignInStep } from "./types";

type RecoveryStep = "recovery" | "recovery-enter";

function isRecoveryStep(step: SignInStep): boolean {
  return step.step === "recovery" || step.step === "recovery-enter";
}

/** The island shows that step right now. */
export function showsStep(c: StoreCore, step: RecoveryStep): boolean {
  return c.state.mode === "onboarding" && c.state.signIn.step === step;
}

/** Shows a recovery step; a second one shown on top keeps the first one's way back. */
export function showRecoveryStep(c: StoreCore, step: RecoveryStep): void {
  if (showsStep(c, step)) return;
  c.session.recoveryReturn ??= { mode: c.state.mode, step: c.state.signIn };
  c.timers.cancel("leave");
  c.set({ signIn: { step }, editingStatus: false, recovery: { busy: false, error: null } });
  setMode(c, "onboarding");
}

/** Back to where the island was, or the buddy list in place of a passing island mode. */
export function leaveRecoveryStep(c: StoreCore): void {
  const back = c.session.recoveryReturn;
  c.session.recoveryReturn = null;
  if (back === null || (back.mode === "onboarding" && isRecoveryStep(back.step))) {
    c.set({ signIn: { step: "email" } });
    setMode(c, "list");
    return;
  }
  c.set({ signIn: back.step });
  setMode(c, onIsland(back.mode) ? "list" : back.mode);
}

/** "I've saved it". */
export function confirmRecoverySaved(c: StoreCore): void {
  if (c.state.e2ee.kind === "new-key") c.set({ e2ee: { kind: "ready", backup: true } });
  leaveRecoveryStep(c);
}

export function heldRecoveryKey(c: StoreCore): string | null {
  return c.session.chat?.heldRecoveryKey?.() ?? null;
}

/** The new key, or else the one this browser holds. */
export async function copyRecoveryKey(c: StoreCore): Promise<void> {
  const e2ee = c.state.e2ee;
  const key = e2ee.kind === "new-key" ? e2ee.recoveryKey : heldRecoveryKey(c);
  if (!key) return;
  try {
    await c.copy(key);
    c.showToast("Recovery key copied");
  } catch {
    c.showToast("Couldn't copy. Select the key and copy it.");
  }
}

export function skipRecovery(c: StoreCore): void {
  leaveRecoveryStep(c);
}

/** A chat's locked line "Use key", or Settings. */
export function openRecoveryEntry(c: StoreCore): void {
  showRecoveryStep(c, "recovery-enter");
}
