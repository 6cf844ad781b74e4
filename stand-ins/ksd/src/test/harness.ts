// Test harness: the server with a fake homeserver, people signed in through the web client's own
// `Api`, and their `LiveChannel`s with every frame they heard.

import { afterEach, beforeEach } from "vitest";
import type { ServerMsg, SessionResponse } from "@ambrel/protocol";
import { Api } from "../../../../web/src/api";
import { LiveChannel } from "../../../../web/src/live";
import type { LiveState } from "../../../../web/src/live";
import { startKsd } from "../server";
import type { RunningKsd } from "../server";
import type { KsdOptions } from "../options";
import { startFakeHomeserver } from "./fakeHomeserver";
import type { FakeHomeserver } from "./fakeHomeserver";

export const REGISTRATION_TOKEN = "test-registration-token";
export const WEB_ORIGIN = "http://localhost:5173";

export interface StandIn {
  ksd: RunningKsd;
  hs: FakeHomeserver;
  close(): Promise<void>;
}

export async function startStandIn(options: Partial<KsdOptions> = {}): Promise<StandIn> {
  const hs = await startFakeHomeserver(REGISTRATION_TOKEN);
  const ksd = await startKsd({
    homeserverUrl: hs.url,
    registrationToken: REGISTRATION_TOKEN,
    dev: true,
    graceMs: 300,
    slackSyncMs: 0,
    ...options,
  });
  return {
    ksd,
    hs,
    close: async () => {
      await ksd.close();
      await hs.close();
    },
  };
}

/** A fresh server for every test of the file, on a clock the test can move. */
export function standInPerTest(options: Partial<KsdOptions> = {}): { s: StandIn; clock: number } {
  const env = { s: undefined as unknown as StandIn, clock: Date.now() };
  beforeEach(async () => {
    env.clock = Date.now();
    env.s = await startStandIn({ now: () => env.clock, ...options });
  });
  afterEach(() => env.s.close());
  return env;
}

let deviceCounter = 0;
/** A fresh device id of the web client's shape. */
export function newDeviceId(): string {
  return `KSTEST${String(++deviceCounter).padStart(6, "0")}${Math.random().toString(36).slice(2, 8).toUpperCase()}`;
}

export interface Person {
  api: Api;
  signIn: SessionResponse;
  deviceId: string;
  id: string;
}

/** Signs in with the development sign-in as `handle` on a device (a new one unless given). */
export async function devPerson(
  ksd: RunningKsd,
  handle: string,
  opts: { deviceId?: string; displayName?: string; invite?: string } = {},
): Promise<Person> {
  const api = new Api(ksd.url);
  const deviceId = opts.deviceId ?? newDeviceId();
  const signIn = await api.devLogin({ handle, displayName: opts.displayName ?? handle, deviceId, invite: opts.invite });
  api.session = signIn.session;
  return { api, signIn, deviceId, id: signIn.user.id };
}

/** A live channel with everything it heard, and a way to wait for a frame. */
export class LiveClient {
  readonly channel: LiveChannel;
  readonly frames: ServerMsg[] = [];
  readonly states: LiveState[] = [];
  private waiters: Array<{ match: (f: ServerMsg) => boolean; resolve: (f: ServerMsg) => void }> = [];

  constructor(ksd: RunningKsd, api: Api, reporter = false) {
    this.channel = new LiveChannel({ baseUrl: ksd.url, ticket: () => api.liveTicket(), reporter });
    this.channel.onMessage = (frame) => {
      this.frames.push(frame);
      this.waiters = this.waiters.filter((w) => {
        if (!w.match(frame)) return true;
        w.resolve(frame);
        return false;
      });
    };
    this.channel.onState = (state) => this.states.push(state);
  }

  /** Starts the channel and waits for its hello. */
  async start(): Promise<Extract<ServerMsg, { t: "hello" }>> {
    const hello = this.next((f) => f.t === "hello");
    this.channel.start();
    return (await hello) as Extract<ServerMsg, { t: "hello" }>;
  }

  /** How many frames have been heard: a mark to wait from. */
  get mark(): number {
    return this.frames.length;
  }

  /** The first frame that matches among those heard since `since` (by default: from now on). */
  next<T extends ServerMsg["t"]>(
    match: T | ((f: ServerMsg) => boolean),
    since = this.frames.length,
    timeoutMs = 30_000,
  ): Promise<Extract<ServerMsg, { t: T }>> {
    const test = typeof match === "string" ? (f: ServerMsg) => f.t === match : match;
    const seen = this.frames.slice(since).find(test);
    if (seen) return Promise.resolve(seen as Extract<ServerMsg, { t: T }>);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        const heard = JSON.stringify(this.frames.slice(since).slice(-5));
        reject(new Error(`no frame matching ${String(match)} within ${timeoutMs} ms; the last heard: ${heard}`));
      }, timeoutMs);
      this.waiters.push({
        match: test,
        resolve: (f) => {
          clearTimeout(timer);
          resolve(f as Extract<ServerMsg, { t: T }>);
        },
      });
    });
  }

  /** Frames heard since `mark` that match. */
  since(mark: number, match: (f: ServerMsg) => boolean): ServerMsg[] {
    return this.frames.slice(mark).filter(match);
  }

  stop(): void {
    this.channel.stop();
  }
}

export async function connect(ksd: RunningKsd, person: Person, reporter = false): Promise<LiveClient> {
  const client = new LiveClient(ksd, person.api, reporter);
  await client.start();
  return client;
}

export const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** For `expect.poll`: the longest a state may take to come about on a busy machine, a guard against hangs. */
export const WAIT = { timeout: 30_000, interval: 20 };

/** Makes two people friends through an invite link, as the web client does. */
export async function befriend(a: Person, b: Person): Promise<void> {
  const code = a.signIn.user.inviteUrl.split("/i/")[1]!;
  await b.api.acceptInvite(code);
}

/** Walks the stand-in Slack's consent step and returns where the browser is sent back. */
export async function slackConsent(api: Api, decision: "allow" | "deny" = "allow", app = false): Promise<URL> {
  const { url } = await api.slackConnectStart(WEB_ORIGIN, app);
  const page = await (await fetch(url)).text();
  const state = /name="state" value="([^"]+)"/.exec(page)![1]!;
  const back = await fetch(new URL("/slack/oauth/authorize", url), {
    method: "POST",
    redirect: "manual",
    headers: { "Content-Type": "application/x-www-form-urlencoded" },
    body: new URLSearchParams({ state, decision }).toString(),
  });
  return new URL(back.headers.get("location")!);
}

/** Connects the stand-in Slack workspace for a signed-in person, as the Slack return does. */
export async function slackConnect(api: Api): Promise<string> {
  const returned = await slackConsent(api);
  const { team } = await api.slackConnectFinish(returned.searchParams.get("token")!);
  return team.id;
}
