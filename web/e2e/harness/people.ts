// Real stores on the harness page: people signed in through the stand-ins, chatting over the real chat service.

import { createApp } from "../../src/app";
import type { Recording } from "../../src/recorder";
import { memoryKV } from "../../src/session";
import type { AppStore } from "../../src/store";
import { until } from "../../src/test/until";
import { wav } from "./wav";

/** Sign-in, the live channel, the Matrix sync and the encryption set-up take seconds on a busy machine. */
const WAIT_MS = 60_000;

/** The people signed in on this page, by handle (or by the name of a further device). */
export const people: Record<string, AppStore> = {};

/** Every toast each person was shown since signing in, in order. */
export const toasts: Record<string, string[]> = {};

/**
 * Signs a person in through the development sign-in, in storage of their own; resolves with their id once connected.
 * `device` names a further device of the same person (their store is kept under that name), else the handle does.
 */
export async function signInPerson(ksdUrl: string, handle: string, name: string, device = handle): Promise<string> {
  people[device]?.dispose();
  const store = createApp({
    ksdUrl,
    storage: memoryKV(),
    pendingStorage: memoryKV(),
    desktop: null,
    tracker: null,
    layout: "messenger",
  });
  people[device] = store;
  const shown: string[] = (toasts[device] = []);
  store.subscribe(() => {
    const toast = store.getState().toast;
    if (toast !== null && toast !== shown.at(-1)) shown.push(toast);
  });
  store.launch();
  await store.devSignIn(handle, name);
  const ready = (s: ReturnType<AppStore["getState"]>) => s.live === "connected" && s.chatReady && s.e2ee.kind !== "checking";
  const s = await until(store, ready, `${handle} is connected`, WAIT_MS);
  return s.me!.id;
}

/** The second accepts the first's invite link; resolves with their room once both stores know it. */
export async function befriend(first: string, second: string): Promise<string> {
  const [a, b] = [people[first], people[second]];
  const [aId, bId] = [a.getState().me!.id, b.getState().me!.id];
  await b.acceptPasted(a.getState().me!.inviteUrl);
  const room = (await until(a, (s) => !!s.friends[bId]?.roomId, "a room for the friendship", WAIT_MS)).friends[bId].roomId!;
  await until(b, (s) => s.friends[aId]?.roomId === room, "both in the room", WAIT_MS);
  // The stores list a room once its chat has synced it: from then on each can send into it at once.
  for (const store of [a, b]) await until(store, (s) => s.messages[room] !== undefined, "the room's chat", WAIT_MS);
  return room;
}

/** A PNG of the given size, drawn in two colours. */
export async function picture(width: number, height: number): Promise<Blob> {
  const canvas = new OffscreenCanvas(width, height);
  const g = canvas.getContext("2d")!;
  g.fillStyle = "#0a84ff";
  g.fillRect(0, 0, width, height);
  g.fillStyle = "#ff9f0a";
  g.fillRect(0, 0, width / 2, height / 2);
  return canvas.convertToBlob({ type: "image/png" });
}

/** A voice note of a tone, with a waveform of 48 levels. */
export function toneRecording(ms: number): Recording {
  const waveform = Array.from({ length: 48 }, (_, i) => (i % 8) / 8);
  return { blob: wav(ms / 1000, true), mimetype: "audio/wav", duration: ms, waveform };
}
