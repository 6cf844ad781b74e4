// A store wired to fakes of everything outside it, with record fixtures and helpers for fake time.

import { vi } from "vitest";
import type { FriendLive, HelloMsg, MatrixCredentials, Me, SessionResponse } from "@ambrel/protocol";
import { PendingStore } from "../accounts";
import { Api } from "../api";
import { memoryKV, SessionStore, type KV, type Saved } from "../session";
import type { AskerStore } from "../cryptoStore";
import type { Asker } from "../handoff";
import { AppStore, type Layout } from "../store";
import { FakeBridge, FakeFeed } from "./fakeBridge";
import { FakeChat } from "./fakeChat";
import { FakeLive } from "./fakeLive";
import { FakeRecorder } from "./fakeRecorder";
import { FakeServer, ok } from "./fakeServer";
import { FakeSounds } from "./fakeSounds";

/** A fixed start of time: 2030-01-02 03:04:05 UTC. */
export const T0 = Date.UTC(2030, 0, 2, 3, 4, 5);

/** Fake timers and a fake clock, the same for both. */
export function useClock(now = T0): void {
  vi.useFakeTimers({ now });
}

/** Lets every answer that is ready settle. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 20; i++) await Promise.resolve();
}

export const MATRIX: MatrixCredentials = {
  homeserver: "https://matrix.test",
  userId: "@me:matrix.test",
  accessToken: "mx-token",
  deviceId: "KSWEBDEVICE01",
};

export function me(overrides: Partial<Me> = {}): Me {
  return {
    id: "me-id",
    displayName: "Mia Example",
    statusMessage: "",
    matrixUserId: MATRIX.userId,
    inviteUrl: "https://ambrel.test/i/mine12",
    discoverable: true,
    onLeaderboard: true,
    ...overrides,
  };
}

export function saved(overrides: Partial<Saved> = {}): Saved {
  return { session: "session-1", me: me(), matrix: MATRIX, deviceId: "KSWEBDEVICE01", ...overrides };
}

export function friendLive(id: string, overrides: Partial<FriendLive> = {}): FriendLive {
  return {
    id,
    displayName: id[0].toUpperCase() + id.slice(1) + " Friend",
    matrixUserId: `@${id}:matrix.test`,
    roomId: `!room-${id}`,
    statusMessage: "",
    state: "online",
    outPerMin: 0,
    buckets: [],
    ...overrides,
  };
}

export function sessionResponse(overrides: Partial<SessionResponse> = {}): SessionResponse {
  return { session: "session-new", user: me(), matrix: MATRIX, ...overrides };
}

/** The asking key pairs by user id and device id, remembering which were cleared. */
export class MemoryAskers implements Pick<AskerStore, "load" | "save" | "clear"> {
  readonly pairs = new Map<string, Asker>();
  readonly cleared: string[] = [];
  load(userId: string, deviceId: string): Asker | null {
    return this.pairs.get(`${userId}/${deviceId}`) ?? null;
  }
  save(userId: string, deviceId: string, asker: Asker): void {
    this.pairs.set(`${userId}/${deviceId}`, asker);
  }
  clear(userId: string, deviceId: string): void {
    this.pairs.delete(`${userId}/${deviceId}`);
    this.cleared.push(`${userId}/${deviceId}`);
  }
}

export interface HarnessOptions {
  layout?: Layout;
  desktop?: FakeBridge;
  tracker?: FakeFeed;
  /** A saved sign-in in storage before the store is made. */
  signedIn?: Saved | null;
  kv?: KV;
  desktopPointer?: boolean;
  /** Fails every clipboard write. */
  copyFails?: boolean;
  /** Every chat service made fails to start with this. */
  chatStartFailure?: Error;
  /** Whether this browser can add the extension (default: it cannot). */
  offerExtension?: boolean;
  /** Microphones wait for the test to grant them. */
  micWaits?: boolean;
  /** This browser cannot record. */
  noMic?: boolean;
  /** The browser's own microphone and media recorder, as in the page (for browser tests). */
  realMic?: boolean;
}

export function harness(options: HarnessOptions = {}) {
  const server = new FakeServer();
  const api = new Api("https://ksd.test", server.fetch);
  const kv = options.kv ?? memoryKV();
  const sessions = new SessionStore(kv);
  if (options.signedIn) sessions.save(options.signedIn);
  const lives: FakeLive[] = [];
  const chats: FakeChat[] = [];
  const sounds = new FakeSounds();
  const copied: string[] = [];
  const navigated: string[] = [];
  const files: Array<{ data: Blob; name: string }> = [];
  const recorders: FakeRecorder[] = [];
  const askers = new MemoryAskers();
  const store = new AppStore({
    api,
    sessions,
    desktop: options.desktop ?? null,
    tracker: options.tracker ?? null,
    makeLive: (_api, { reporter }) => {
      const live = new FakeLive(reporter);
      lives.push(live);
      return live;
    },
    makeChat: (events) => {
      const chat = new FakeChat(events);
      chat.startFailure = options.chatStartFailure ?? null;
      chats.push(chat);
      return chat;
    },
    askers,
    copy: async (text) => {
      if (options.copyFails) throw new DOMException("Denied", "NotAllowedError");
      copied.push(text);
    },
    pending: new PendingStore(memoryKV()),
    navigate: (url) => navigated.push(url),
    save: (data, name) => files.push({ data, name }),
    offerExtension: options.offerExtension ?? false,
    makeRecorder: options.realMic
      ? undefined
      : (onLimit) => {
          if (options.noMic) return null;
          const recorder = new FakeRecorder(onLimit, options.micWaits);
          recorders.push(recorder);
          return recorder;
        },
    origin: "https://app.test",
    sounds,
    desktopPointer: options.desktopPointer ?? true,
    layout: options.layout ?? "island",
  });
  return {
    store,
    server,
    api,
    kv,
    sessions,
    lives,
    chats,
    sounds,
    copied,
    navigated,
    files,
    recorders,
    askers,
    get live(): FakeLive {
      const live = lives.at(-1);
      if (!live) throw new Error("no live channel was made");
      return live;
    },
    get recorder(): FakeRecorder {
      const recorder = recorders.at(-1);
      if (!recorder) throw new Error("no recorder was made");
      return recorder;
    },
    get chat(): FakeChat {
      const chat = chats.at(-1);
      if (!chat) throw new Error("no chat service was made");
      return chat;
    },
    get state() {
      return store.getState();
    },
    get derived() {
      return store.derived;
    },
  };
}

export type Harness = ReturnType<typeof harness>;

/** A store launched with a saved sign-in, after the server's hello with these friends (and more of it). */
export async function signedIn(
  options: HarnessOptions & { friends?: FriendLive[]; hello?: Partial<HelloMsg> } = {},
): Promise<Harness> {
  const h = harness({ signedIn: saved(), ...options });
  h.store.launch();
  await settle();
  h.live.hello({ friends: options.friends ?? [], ...options.hello });
  await settle();
  return h;
}

/** A new account signed in by e-mail code, on the first race card. */
export async function newAccount(options: HarnessOptions = {}, friend?: FriendLive) {
  const h = harness(options);
  h.server.on("POST /v1/auth/email/verify", ok(sessionResponse({ newUser: true, ...(friend ? { friend } : {}) })));
  h.store.launch();
  await h.store.submitCode("mia@example.com", "123456");
  await settle();
  return h;
}

/** The store's core, for driving operations that only other groups of the store call. */
export { coreOf } from "../store/store";
