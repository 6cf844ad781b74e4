// Unlocking chats: other devices' asks with Allow and Not me, this device's own ask on one chain, a typed key.

import type { KeyRequest, OwnKeyRequest } from "@ambrel/protocol";
import { ApiError } from "../api";
import { type Asker, newAsker, openHandoff, sealHandoff } from "../handoff";
import type { StoreCore } from "./core";
import { deviceLabel, errorText } from "./helpers";
import { showLive } from "./operations";
import { heldRecoveryKey, leaveRecoveryStep, showsStep } from "./recovery";

/** Set up here and holding the recovery key: this device can answer the others. */
function mayAnswer(c: StoreCore): boolean {
  const kind = c.state.e2ee.kind;
  return (kind === "ready" || kind === "new-key") && heldRecoveryKey(c) !== null;
}

function dropAsk(c: StoreCore, id: string): void {
  if (c.state.keyAsks.some((ask) => ask.id === id)) {
    c.set((s) => ({ keyAsks: s.keyAsks.filter((ask) => ask.id !== id) }));
  }
}

/** The other devices' open asks, taken only if this device may still answer when they come. */
export function refreshKeyAsks(c: StoreCore): void {
  if (!mayAnswer(c)) return;
  const inSession = c.guard();
  c.deps.api.keyRequests().then(
    (asks) => {
      if (!inSession() || !mayAnswer(c)) return;
      const own = c.saved?.deviceId;
      c.set({ keyAsks: (asks ?? []).filter((ask) => ask.deviceId !== own) });
    },
    () => {
      // The next hello asks again.
    },
  );
}

/**
 * Another device asks: one prompt per device, the newest ask in place of its older one. Only a device
 * that was not asking yet makes a sound.
 */
export function onKeyAsk(c: StoreCore, ask: KeyRequest): void {
  if (c.saved === null || ask.deviceId === c.saved.deviceId || !mayAnswer(c)) return;
  const same = (a: KeyRequest) => a.id === ask.id || a.deviceId === ask.deviceId;
  const listed = c.state.keyAsks.some(same);
  c.set((s) => ({ keyAsks: [ask, ...s.keyAsks.filter((a) => !same(a))] }));
  if (listed) return;
  c.play("arrive");
  showLive(c, { who: deviceLabel(ask.deviceName), what: "wants your chats", accent: "blue", icon: "zap" });
}

/** An ask was answered or withdrawn: its prompt goes, and this device's own ask moves on. */
export function onKeyAskDone(c: StoreCore, id: string, deviceId: string, outcome: string): void {
  dropAsk(c, id);
  if (c.saved === null || deviceId !== c.saved.deviceId) return;
  if (outcome === "sent") resumeAsk(c);
  else if (outcome === "declined" && c.state.handoff === "asking") c.set({ handoff: "declined" });
}

/** Allow: this device's recovery key goes to the asker, sealed so that only the asking device opens it. */
export async function allowKeys(c: StoreCore, ask: KeyRequest): Promise<void> {
  dropAsk(c, ask.id);
  const recoveryKey = heldRecoveryKey(c);
  if (recoveryKey === null) {
    c.showToast("This device doesn't have your recovery key");
    return;
  }
  const inSession = c.guard();
  try {
    const sealed = await sealHandoff({ id: ask.id, pub: ask.pub }, { recoveryKey });
    await c.deps.api.sendKeys(ask.id, sealed);
    if (inSession()) c.showToast(deviceLabel(ask.deviceName) + " can read your chats now");
  } catch (error) {
    if (inSession()) c.showToast(errorText(error));
  }
}

/** Not me: an ask the server no longer has needs no word. */
export async function declineKeys(c: StoreCore, ask: KeyRequest): Promise<void> {
  dropAsk(c, ask.id);
  const inSession = c.guard();
  try {
    await c.deps.api.declineKeys(ask.id);
  } catch (error) {
    const gone = error instanceof ApiError && error.status === 404;
    if (!gone && inSession()) c.showToast(errorText(error));
  }
}

/** Runs after every ask and resumption before it has settled; a run never fails the chain. */
function onChain(c: StoreCore, run: () => Promise<void>): Promise<void> {
  const next = c.asking.then(run).catch(() => {});
  c.asking = next;
  return next;
}

/** "Ask your other devices", "Ask again". */
export function askForKeys(c: StoreCore): Promise<void> {
  return onChain(c, () => askOnce(c, true));
}

/** Continues this device's earlier ask; never asks anew. */
export function resumeAsk(c: StoreCore): void {
  void onChain(c, () => askOnce(c, false));
}

/** One run of asking: what the server holds of this key pair's ask first, then (when allowed) a new post. */
async function askOnce(c: StoreCore, allowed: boolean): Promise<void> {
  const saved = c.saved;
  const askers = c.deps.askers;
  if (saved === null || !askers || c.state.e2ee.kind !== "needs-key") return;
  const { userId } = saved.matrix;
  const { deviceId } = saved;
  const current = c.guard();
  try {
    let asker = askers.load(userId, deviceId);
    if (asker) {
      const own = await c.deps.api.ownKeyRequest();
      if (!current()) return;
      if (own && own.pub === asker.pub) {
        if (own.status === "sent") return await openSentKeys(c, own, asker);
        if (own.status === "waiting") {
          c.set({ handoff: "asking" });
          return;
        }
        c.set({ handoff: "declined" });
      }
    }
    if (!allowed) return;
    if (!asker) {
      asker = await newAsker();
      if (!current()) return;
      // Stored first, so that asking twice is the same ask.
      askers.save(userId, deviceId, asker);
    }
    await c.deps.api.askForKeys(asker.pub);
    if (current() && c.state.e2ee.kind === "needs-key") c.set({ handoff: "asking" });
  } catch (error) {
    console.warn("Ambrel: couldn't ask your other devices for your keys", error);
  }
}

/** The answer to this device's ask: opened with its key pair, then used up whether it worked or not. */
async function openSentKeys(c: StoreCore, own: OwnKeyRequest, asker: Asker): Promise<void> {
  const chat = c.session.chat;
  if (!own.from || !own.sealed || !chat?.enterRecoveryKey) return;
  c.set({ handoff: "opening" });
  try {
    const { recoveryKey } = await openHandoff(asker, { id: own.id, from: own.from, sealed: own.sealed });
    const { imported } = await chat.enterRecoveryKey(recoveryKey);
    // Signed out, or new credentials, meanwhile: that service's keys are of no use now.
    if (c.session.chat !== chat) return;
    c.set({ e2ee: { kind: "ready", backup: true }, recovery: { busy: false, error: null } });
    c.showToast(imported > 0 ? "Your earlier messages are here" : "This device can read your chats now");
    if (showsStep(c, "recovery-enter")) leaveRecoveryStep(c);
    refreshKeyAsks(c);
  } catch (error) {
    console.warn("Ambrel: the keys another device sent didn't work", error);
    if (c.session.chat !== chat) return;
    c.showToast("That didn't work. Ask again, or enter your recovery key.");
  }
  await stopAskingForKeys(c);
}

/** Withdraws this device's ask, when one was made from here. */
export async function stopAskingForKeys(c: StoreCore): Promise<void> {
  const saved = c.saved;
  const askers = c.deps.askers;
  if (saved === null || !askers) return;
  const { userId } = saved.matrix;
  if (c.state.handoff === "idle" && askers.load(userId, saved.deviceId) === null) return;
  c.set({ handoff: "idle" });
  askers.clear(userId, saved.deviceId);
  try {
    await c.deps.api.doneAskingForKeys();
  } catch {
    // Ignored: a later ask from this device takes its place on the server.
  }
}

/** Unlocks this device with a typed key; a rejected key's sentence shows under the form. */
export async function enterRecoveryKey(c: StoreCore, text: string): Promise<void> {
  const chat = c.session.chat;
  if (!chat?.enterRecoveryKey || text.trim() === "") return;
  c.set({ recovery: { busy: true, error: null } });
  let counts: { imported: number };
  try {
    counts = await chat.enterRecoveryKey(text);
  } catch (error) {
    if (c.session.chat === chat) c.set({ recovery: { busy: false, error: errorText(error) } });
    return;
  }
  // Signed out, or new credentials, meanwhile.
  if (c.session.chat !== chat) return;
  c.set({ recovery: { busy: false, error: null }, e2ee: { kind: "ready", backup: true } });
  void stopAskingForKeys(c);
  refreshKeyAsks(c);
  c.showToast(counts.imported > 0 ? "Earlier messages are back" : "Recovery key accepted");
  if (showsStep(c, "recovery-enter")) leaveRecoveryStep(c);
}
