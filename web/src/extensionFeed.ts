// The browser extension's feed: its port "tracker" turned into tracker snapshots, hellos and session hand-over.

import { ACTIVITIES, type Activity, bucketPair, passingItems } from "@ambrel/protocol";
import type { BuildSettings } from "./config";
import {
  nonEmptyText,
  type ExtensionHello,
  type ExtensionLink,
  type TrackerFeed,
  type TrackerSnapshot,
  type Unsubscribe,
} from "./desktop";

export type { ExtensionHello, ExtensionLink } from "./desktop";

/** The extension's built-in id. */
export const EXTENSION_ID = "kmgfbjadpeohlnicpgbkaefjmdohlinc";
/** Interval of the "get" message on a connected port. */
export const PING_MS = 20_000;
/** A snapshot other than idle or offline with no newer one for this long turns idle. */
export const STALE_MS = 2 * PING_MS + 5_000;
/** Waits before a reconnect, by the number of failures so far. */
export const RETRY_MS: readonly number[] = [1_000, 2_000, 5_000, 15_000, 60_000];
/** The name of the port the extension answers on. */
export const PORT_NAME = "tracker";

const EXTENSION_ID_PATTERN = /^[a-p]{32}$/;
/** An id in a store-listing URL: a path segment of exactly 32 letters from a to p. */
const LISTING_ID_PATTERN = /\/([a-p]{32})(?=[/?#]|$)/;
const BROWSER_ID_PATTERN = /^[A-Za-z0-9-]{8,64}$/;

/** The port to the extension, as far as the feed uses it. */
export interface PortLike {
  postMessage(message: unknown): void;
  disconnect(): void;
  onMessage: { addListener(cb: (message: unknown) => void): void };
  onDisconnect: { addListener(cb: () => void): void };
}

/** The browser's extension runtime for web pages, as far as the feed uses it. */
export interface RuntimeLike {
  connect(extensionId: string, options: { name: string }): PortLike;
  /** Read after a port drops, so that the browser does not log an unchecked error. */
  readonly lastError?: unknown;
}

/** The page's visibility, which the feed watches to look again when the tab comes back into view. */
export interface VisibilityLike {
  readonly visibilityState: string;
  addEventListener(type: "visibilitychange", listener: () => void): void;
  removeEventListener(type: "visibilitychange", listener: () => void): void;
}

/** The extension ids to try, in order: the id list setting, the store listing's id, the built-in id. */
export function extensionIds(env: BuildSettings): string[] {
  const ids: string[] = [];
  const add = (id: string) => {
    if (EXTENSION_ID_PATTERN.test(id) && !ids.includes(id)) ids.push(id);
  };
  for (const entry of (env.VITE_EXTENSION_IDS ?? "").split(",")) add(entry.trim());
  const listed = LISTING_ID_PATTERN.exec(env.VITE_EXTENSION_URL ?? "");
  if (listed) add(listed[1]);
  add(EXTENSION_ID);
  return ids;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A snapshot message's snapshot, or null. Only what the extension may say is taken. */
export function parseSnapshot(msg: unknown): TrackerSnapshot | null {
  if (!isRecord(msg) || msg.t !== "snapshot" || !isRecord(msg.snapshot)) return null;
  const raw = msg.snapshot;
  if (!ACTIVITIES.includes(raw.state as Activity) || !Array.isArray(raw.buckets)) return null;
  const rate = raw.outPerMin;
  const snapshot: TrackerSnapshot = {
    state: raw.state as Activity,
    outPerMin: typeof rate === "number" && Number.isFinite(rate) ? Math.max(0, rate) : 0,
    buckets: passingItems(bucketPair)(raw.buckets, "buckets"),
  };
  const tool = nonEmptyText(raw.tool);
  const model = nonEmptyText(raw.model);
  if (tool !== undefined) snapshot.tool = tool;
  if (model !== undefined) snapshot.model = model;
  if (raw.app === true) snapshot.app = true;
  if (raw.own === true) snapshot.own = true;
  return snapshot;
}

/** A hello message as an `ExtensionHello`, or null. */
export function parseHello(msg: unknown): ExtensionHello | null {
  if (!isRecord(msg) || msg.t !== "hello") return null;
  const { browserId, version, acct } = msg;
  if (typeof browserId !== "string" || !BROWSER_ID_PATTERN.test(browserId)) return null;
  return { version: typeof version === "string" ? version : "", browserId, acct: nonEmptyText(acct) ?? null };
}

/** Calls a subscriber; one that throws is written to the console and stops nothing else. */
function deliver<T>(cb: (value: T) => void, value: T): void {
  try {
    cb(value);
  } catch (error) {
    console.error("extension feed subscriber failed", error);
  }
}

function isActive(snapshot: TrackerSnapshot): boolean {
  return snapshot.state !== "idle" && snapshot.state !== "offline";
}

type Timer = ReturnType<typeof setTimeout>;

/**
 * Connects the page to the browser extension on the port "tracker" while anybody subscribes to
 * snapshots. Ports that drop before their first snapshot are retried with growing waits, each time
 * with the next extension id; the tab coming back into view retries at once.
 */
export class ExtensionFeed implements TrackerFeed, ExtensionLink {
  private readonly listeners = new Set<(snapshot: TrackerSnapshot) => void>();
  private readonly greeters = new Set<(hello: ExtensionHello) => void>();
  private hello: ExtensionHello | null = null;
  private port: PortLike | null = null;
  private last: TrackerSnapshot | null = null;
  /** When `last` turns idle while it is neither idle nor offline; kept across a close. */
  private staleDue: number | null = null;
  private idIndex = 0;
  private failures = 0;
  private ping: ReturnType<typeof setInterval> | undefined;
  private retry: Timer | undefined;
  private stale: Timer | undefined;
  private readonly onVisibility = () => {
    if (this.page?.visibilityState === "visible" && this.port === null && this.retry !== undefined) {
      this.connect();
    }
  };

  /**
   * @param runtime looks up the page's extension runtime; asked afresh at every connect.
   * @param page the page whose visibility is watched; the document by default.
   */
  constructor(
    private readonly runtime: () => RuntimeLike | null,
    private readonly ids: readonly string[],
    private readonly page: VisibilityLike | null = pageDocument(),
  ) {
    if (ids.length === 0) throw new Error("ExtensionFeed needs at least one extension id");
  }

  /** A port is open, its last connection did not fail and a snapshot has come. */
  get connected(): boolean {
    return this.port !== null && this.failures === 0 && this.last !== null;
  }

  onSnapshot(cb: (snapshot: TrackerSnapshot) => void): Unsubscribe {
    const listener = (snapshot: TrackerSnapshot) => cb(snapshot);
    if (this.listeners.size === 0) this.resumeStale();
    this.listeners.add(listener);
    if (this.last) deliver(listener, this.last);
    if (this.listeners.size === 1) this.page?.addEventListener("visibilitychange", this.onVisibility);
    if (this.port === null && this.retry === undefined) this.connect();
    return () => {
      if (!this.listeners.delete(listener)) return;
      if (this.listeners.size === 0) this.close();
    };
  }

  onHello(cb: (hello: ExtensionHello) => void): Unsubscribe {
    const greeter = (hello: ExtensionHello) => cb(hello);
    this.greeters.add(greeter);
    if (this.hello) deliver(greeter, this.hello);
    return () => {
      this.greeters.delete(greeter);
    };
  }

  handOver(session: string, userId: string, api: string): void {
    this.post({ t: "session", session, userId, api });
  }

  forget(userId: string): void {
    this.post({ t: "forget", userId });
  }

  private post(message: object): void {
    try {
      this.port?.postMessage(message);
    } catch {
      // The port's disconnect event follows; the store hands over again at the next hello.
    }
  }

  private connect(): void {
    this.cancelRetry();
    const runtime = this.runtime();
    if (!runtime) {
      this.drop(null, false, true);
      return;
    }
    let port: PortLike;
    try {
      port = runtime.connect(this.ids[this.idIndex % this.ids.length], { name: PORT_NAME });
    } catch {
      this.drop(null, false, false);
      return;
    }
    this.port = port;
    let answered = false;
    port.onMessage.addListener((message) => {
      if (this.port !== port) return;
      const hello = parseHello(message);
      if (hello) {
        this.hello = hello;
        for (const greeter of [...this.greeters]) deliver(greeter, hello);
        return;
      }
      const snapshot = parseSnapshot(message);
      if (!snapshot) return;
      answered = true;
      this.failures = 0;
      this.emit(snapshot);
    });
    port.onDisconnect.addListener(() => {
      void runtime.lastError;
      if (this.port === port) this.drop(port, answered, false);
    });
    this.stopPing();
    this.ping = setInterval(() => {
      try {
        port.postMessage({ t: "get" });
      } catch {
        // The disconnect event deals with a dead port.
      }
    }, PING_MS);
  }

  private drop(port: PortLike | null, answered: boolean, noRuntime: boolean): void {
    if (port === this.port) this.port = null;
    this.hello = null;
    this.stopPing();
    if (!answered && !noRuntime) this.idIndex += 1;
    const wait = answered ? RETRY_MS[0] : RETRY_MS[Math.min(this.failures, RETRY_MS.length - 1)];
    this.failures += 1;
    if (this.listeners.size > 0) this.retry = setTimeout(() => this.connect(), wait);
  }

  private emit(snapshot: TrackerSnapshot): void {
    this.last = snapshot;
    this.cancelStale();
    this.staleDue = isActive(snapshot) ? Date.now() + STALE_MS : null;
    this.armStale();
    for (const listener of [...this.listeners]) deliver(listener, snapshot);
  }

  private armStale(): void {
    const { last, staleDue } = this;
    if (last === null || staleDue === null) return;
    this.stale = setTimeout(() => this.emit(madeUpIdle(last)), Math.max(0, staleDue - Date.now()));
  }

  /**
   * Before the first subscriber after a close: a kept snapshot that went stale meanwhile is idle
   * now, and one that has not yet is timed again for what is left of its wait.
   */
  private resumeStale(): void {
    if (this.last === null || this.staleDue === null) return;
    if (Date.now() >= this.staleDue) {
      this.last = madeUpIdle(this.last);
      this.staleDue = null;
    } else {
      this.armStale();
    }
  }

  private close(): void {
    this.page?.removeEventListener("visibilitychange", this.onVisibility);
    this.stopPing();
    this.cancelRetry();
    this.cancelStale();
    const port = this.port;
    this.port = null;
    this.hello = null;
    try {
      port?.disconnect();
    } catch {
      // Already gone.
    }
  }

  private stopPing(): void {
    clearInterval(this.ping);
    this.ping = undefined;
  }

  private cancelRetry(): void {
    clearTimeout(this.retry);
    this.retry = undefined;
  }

  private cancelStale(): void {
    clearTimeout(this.stale);
    this.stale = undefined;
  }
}

/** The snapshot that follows an active one after `STALE_MS` of silence: idle, with the same buckets. */
function madeUpIdle(snapshot: TrackerSnapshot): TrackerSnapshot {
  return { state: "idle", outPerMin: 0, buckets: snapshot.buckets };
}

function pageDocument(): VisibilityLike | null {
  return typeof document === "undefined" ? null : document;
}

/** The page's extension runtime, when the browser offers one with a connect function. */
function pageRuntime(): RuntimeLike | null {
  const chrome = (globalThis as { chrome?: { runtime?: { connect?: unknown } } }).chrome;
  const runtime = chrome?.runtime;
  return runtime && typeof runtime.connect === "function" ? (runtime as RuntimeLike) : null;
}

/** Chromium-family browsers have a `chrome` object, with or without an extension. */
function inChromiumBrowser(): boolean {
  const chrome = (globalThis as { chrome?: unknown }).chrome;
  return typeof chrome === "object" && chrome !== null;
}

/** A feed for a Chromium-family browser with at least one extension id, else null. Opens nothing. */
export function extensionFeed(
  ids: readonly string[] = extensionIds(import.meta.env as BuildSettings),
  runtime: () => RuntimeLike | null = pageRuntime,
  inChromium: boolean = inChromiumBrowser(),
): ExtensionFeed | null {
  return inChromium && ids.length > 0 ? new ExtensionFeed(runtime, ids) : null;
}
