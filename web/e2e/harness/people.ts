// Real stores on the harness page: people signed in through the stand-ins, chatting over the real chat service.

import { createApp } from "../../src/app";
import type { Recording } from "../../src/recorder";
import { memoryKV } from "../../src/session";
import type { AppStore } from "../../src/store";
import { until } from "../../src/test/until";

/** Sign-in, the live channel, the Matrix sync and the encryption set-up take seconds on a busy machine. */
const WAIT_MS = 60_000;

/** The people signed in on this page, by handle. */
export const people: Record<string, AppStore> = {};

/** Signs a person in through the development sign-in, in storage of their own; resolves with their id once connected. */
export async function signInPerson(ksdUrl: string, handle: string, name: string): Promise<string> {
  people[handle]?.dispose();
  const store = createApp({
    ksdUrl,
    storage: memoryKV(),
    pendingStorage: memoryKV(),
    desktop: null,
    tracker: null,
    layout: "messenger",
  });
  people[handle] = store;
  store.launch();
  await store.devSignIn(handle, name);
  const ready = (s: ReturnType<AppStore["getState"]>) => s.live === "connected" && s.chatReady && s.e2ee.kind !== "checking";
  const s = await until(store, ready, `${handle} is connected`, WAIT_MS);
  return s.me!.id;
}

/** The second accepts the first's invite link; resolves with their room once both are in it. */
export async function befriend(first: string, second: string): Promise<string> {
  const [a, b] = [people[first], people[second]];
  const [aId, bId] = [a.getState().me!.id, b.getState().me!.id];
  await b.acceptPasted(a.getState().me!.inviteUrl);
  const room = (await until(a, (s) => !!s.friends[bId]?.roomId, "a room for the friendship", WAIT_MS)).friends[bId].roomId!;
  await until(b, (s) => s.friends[aId]?.roomId === room, "both in the room", WAIT_MS);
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

/** A voice note of a tone: 16-bit mono WAV at 8 kHz, with a waveform of 48 levels. */
export function toneRecording(ms: number): Recording {
  const rate = 8_000;
  const samples = Math.round((rate * ms) / 1000);
  const data = new DataView(new ArrayBuffer(44 + samples * 2));
  const ascii = (at: number, text: string) => [...text].forEach((c, i) => data.setUint8(at + i, c.charCodeAt(0)));
  ascii(0, "RIFF");
  data.setUint32(4, 36 + samples * 2, true);
  ascii(8, "WAVEfmt ");
  data.setUint32(16, 16, true);
  data.setUint16(20, 1, true);
  data.setUint16(22, 1, true);
  data.setUint32(24, rate, true);
  data.setUint32(28, rate * 2, true);
  data.setUint16(32, 2, true);
  data.setUint16(34, 16, true);
  ascii(36, "data");
  data.setUint32(40, samples * 2, true);
  for (let i = 0; i < samples; i++) data.setInt16(44 + i * 2, Math.round(8_000 * Math.sin((2 * Math.PI * 440 * i) / rate)), true);
  const waveform = Array.from({ length: 48 }, (_, i) => (i % 8) / 8);
  return { blob: new Blob([data.buffer], { type: "audio/wav" }), mimetype: "audio/wav", duration: ms, waveform };
}
