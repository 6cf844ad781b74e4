// The page's end of the desktop bridge: the shell's view, the tray's glow and tooltip, and the status reporter.

import {
  ACTIVITIES,
  bool,
  bucketPair,
  type Check,
  CheckError,
  MAX_BUCKET_TOKENS,
  MAX_OUT_PER_MIN,
  number,
  oneOf,
  optional,
  orElse,
  passingItems,
  record,
} from "@ambrel/protocol";
import type { Activity, Buckets, Status } from "@ambrel/protocol";
import { burningByScore, Fmt, type BucketMap, type Glow } from "./game";
import type { ReportMsg } from "./live";
import { nameList } from "./nudges";
import type { TabPresence } from "./presence";

/** Ends a subscription. */
export type Unsubscribe = () => void;

/** A tracker snapshot as the page reads it, from the desktop shell or the browser extension. */
export interface TrackerSnapshot {
  /** The shell sends "offline", "idle" or "burning" (agent states); the extension any of the five. */
  state: Activity;
  outPerMin: number;
  /** The empty text counts as absent. */
  tool?: string;
  model?: string;
  /** Never taken from the extension. */
  surface?: string;
  /** The last 24 hours of 10-minute score buckets. */
  buckets: Buckets;
  /** No keyboard or mouse input for 10 minutes; only shells that can tell send it. */
  away?: boolean;
  /** Extension only: the desktop program reports new replies itself; `buckets` holds only older ones. */
  app?: boolean;
  /** Extension only: its own report-only session reports new replies; `buckets` holds only older ones. */
  own?: boolean;
}

/** A source of tracker snapshots; a new subscriber gets the newest one at once when there is one. */
export interface TrackerFeed {
  onSnapshot(cb: (snapshot: TrackerSnapshot) => void): Unsubscribe;
}

/** "tray": the messenger in its own window, alerts as the island; "notch": the island holds everything. */
export type ShellStyle = "tray" | "notch";

/** A box inside a window, from its top-left corner, in logical pixels. */
export interface ShapeBox {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The tray icon's glow kind (or none) and its tooltip. */
export interface TrayState {
  glow: Glow["kind"] | null;
  tooltip: string;
}

/**
 * The page's view of the desktop shell. Commands are fire-and-forget; every change the shell makes
 * comes back through a subscription. Every member but `onSnapshot` is optional.
 */
export interface DesktopBridge extends TrackerFeed {
  /** The style when the page loaded; the shell updates it when the style changes. */
  readonly style?: ShellStyle;
  /** The server the shell's development sign-in used, which the page talks to; null: the build's server. */
  readonly serverUrl?: string | null;
  /** Asks for another style; the outcome arrives through `onStyle`. */
  setStyle?(style: ShellStyle): void;
  onStyle?(cb: (style: ShellStyle) => void): Unsubscribe;
  /** The island's window in logical pixels; only the shape's box in it takes the pointer (none: all of it). */
  setIslandSize?(width: number, height: number, shape?: ShapeBox): void;
  hideIsland?(): void;
  openWindow?(): void;
  closeWindow?(): void;
  /** Flashes the messenger window's taskbar button. */
  attention?(): void;
  /** Notch style: the program was opened from the tray or started again. */
  onOpen?(cb: () => void): Unsubscribe;
  /** Another program came forward while the island was in use. */
  onAway?(cb: () => void): Unsubscribe;
  /** App links on the program's scheme; links held while nobody listened come at once. */
  onLink?(cb: (link: string) => void): Unsubscribe;
  /** Opens a web page in the default browser; sign-ins then come back through `onLink`. */
  openExternal?(url: string): void;
  setTray?(tray: TrayState): void;
  /** Tray style: the messenger window opened or closed into the tray; a known value comes at once. */
  onVisibility?(cb: (visible: boolean) => void): Unsubscribe;
  /** Tray style: the messenger window came in front of other programs or went behind them. */
  onFront?(cb: (front: boolean) => void): Unsubscribe;
}

/** The extension's hello: this browser's id and whose report-only session the extension holds. */
export interface ExtensionHello {
  /** Empty when the extension sent none. */
  version: string;
  /** 8 to 64 characters from A-Z, a-z, 0-9 and "-". */
  browserId: string;
  acct: string | null;
}

/** What the browser extension's feed offers beside snapshots. */
export interface ExtensionLink {
  /** The newest hello comes at once to a new subscriber. */
  onHello(cb: (hello: ExtensionHello) => void): Unsubscribe;
  /** Gives the extension a report-only session; dropped while no port is open. */
  handOver(session: string, userId: string, api: string): void;
  /** The extension forgets that account's session; dropped while no port is open. */
  forget(userId: string): void;
}

/**
 * The shell's bridge object when the page runs in the desktop shell, else null. Its snapshots reach
 * subscribers only once checked and made well-typed; every other member is the shell's own.
 */
export function desktopBridge(): DesktopBridge | null {
  const page = (globalThis as { window?: { ambrelDesktop?: unknown } }).window;
  const candidate = page?.ambrelDesktop;
  if (typeof candidate !== "object" || candidate === null) return null;
  if (typeof (candidate as { onSnapshot?: unknown }).onSnapshot !== "function") return null;
  const shell = candidate as DesktopBridge;
  const onSnapshot = (cb: (snapshot: TrackerSnapshot) => void): Unsubscribe =>
    shell.onSnapshot((raw: unknown) => {
      const snapshot = shellSnapshot(raw);
      if (snapshot !== null) cb(snapshot);
    });
  // Every other read and write reaches the shell's object, so that the style it updates in place reads through.
  return new Proxy(shell, {
    get: (target, key, receiver) => (key === "onSnapshot" ? onSnapshot : Reflect.get(target, key, receiver)),
  });
}

/** A detail the shell names: only a non-empty text, anything else left out. */
const detail: Check<string | undefined> = (value) => nonEmptyText(value);

/**
 * A snapshot as the shell writes it, a field of the wrong type dropped rather than the whole snapshot
 * refused: an unknown state reads as "offline" (the person's presence), a rate that is not a number as
 * 0, away as true only when exactly true; of the buckets (none when missing) only well-formed pairs.
 */
const trackerSnapshot: Check<TrackerSnapshot> = record({
  state: orElse<Activity, Activity>(oneOf(ACTIVITIES), "offline"),
  outPerMin: orElse(number, 0),
  tool: detail,
  model: detail,
  surface: detail,
  buckets: passingItems(bucketPair),
  away: orElse(optional(bool), undefined),
});

/** The shell's snapshot made well-typed, or null (and a warning) when it is not a record at all. */
function shellSnapshot(raw: unknown): TrackerSnapshot | null {
  try {
    return trackerSnapshot(raw, "snapshot");
  } catch (error) {
    if (!(error instanceof CheckError)) throw error;
    console.warn(`Ambrel: a snapshot from the desktop shell is refused: ${error.message}`);
    return null;
  }
}

/** What the tray reads of a friend. */
export interface FriendForTray {
  displayName: string;
  status: { state: Activity };
}

/** What the tray reads of the store's state: the sign-in phase and the friends by id. */
export interface StateForTray<F extends FriendForTray = FriendForTray> {
  phase: string;
  friends: Readonly<Record<string, F>>;
}

/** What the tray reads of the store's derived values. */
export interface DerivedForTray<F extends FriendForTray = FriendForTray> {
  glow: { kind: Glow["kind"] } | null;
  unreadFriend: { displayName: string } | null;
  /** Your rate while you burn, else 0. */
  myRate: number;
  /** A friend's 24-hour score. */
  scoreOf(friend: F): number;
}

const TRAY_NAME = "Ambrel";
/** How many burning friends the ember tooltip names. */
const EMBER_NAMES = 3;

export function trayState<F extends FriendForTray>(s: StateForTray<F>, d: DerivedForTray<F>): TrayState {
  if (s.phase !== "ready") return { glow: null, tooltip: `${TRAY_NAME} · Sign in` };
  const glow = d.glow?.kind ?? null;
  const line = trayLine(glow, s, d);
  return { glow, tooltip: line === "" ? TRAY_NAME : `${TRAY_NAME} · ${line}` };
}

function trayLine<F extends FriendForTray>(glow: TrayState["glow"], s: StateForTray<F>, d: DerivedForTray<F>): string {
  switch (glow) {
    case "waiting":
      return d.unreadFriend ? `${Fmt.firstName(d.unreadFriend.displayName)} messaged you` : "New messages";
    case "first":
      return "You're #1 today";
    case "burning":
      return `You're burning · ${Fmt.rate(d.myRate)}`;
    case "ember": {
      const burning = burningNames(s, d);
      if (burning.length === 0) return "";
      return `${nameList(burning.slice(0, EMBER_NAMES))} ${burning.length === 1 ? "is" : "are"} burning`;
    }
    case null:
      return "";
  }
}

/** First names of the burning friends, in the order `burningByScore` gives. */
function burningNames<F extends FriendForTray>(s: StateForTray<F>, d: DerivedForTray<F>): string[] {
  return burningByScore(Object.values(s.friends), d.scoreOf).map((friend) => Fmt.firstName(friend.displayName));
}

/** A value that is non-empty text, else undefined: null, other types and "" count as absent. */
export function nonEmptyText(value: unknown): string | undefined {
  return typeof value === "string" && value !== "" ? value : undefined;
}

/**
 * A rate as a whole number from 0 to the most the server takes, so that one corrupt transcript line
 * cannot get the status refused.
 */
function wholeRate(rate: number): number {
  return Math.min(MAX_OUT_PER_MIN, Math.max(0, Math.round(rate)));
}

/** A status in field order, leaving out the texts that are absent. */
function makeStatus(state: Activity, outPerMin: number, tool?: string, model?: string, surface?: string): Status {
  const status: Status = { state, outPerMin };
  if (tool !== undefined) status.tool = tool;
  if (model !== undefined) status.model = model;
  if (surface !== undefined) status.surface = surface;
  return status;
}

/**
 * The status a snapshot stands for. Burning keeps its rate and details; vibing only its tool; any
 * other state is the person's presence: idle when away from the keyboard, else `presence`.
 */
export function statusFromSnapshot(s: TrackerSnapshot, presence: TabPresence = "online"): Status {
  const tool = nonEmptyText(s.tool);
  switch (s.state) {
    case "burning":
      return makeStatus("burning", wholeRate(s.outPerMin), tool, nonEmptyText(s.model), nonEmptyText(s.surface));
    case "vibing":
      return makeStatus("vibing", 0, tool);
    default:
      return makeStatus(s.away === true ? "idle" : presence, 0, tool, nonEmptyText(s.model), nonEmptyText(s.surface));
  }
}

/** Least time between two status frames that differ only in rate. */
export const STATUS_MIN_INTERVAL_MS = 15_000;
/** Least time between two score frames, unless forced or a new bucket appeared. */
export const SCORE_MIN_INTERVAL_MS = 30_000;
/** A rate change this large always qualifies on size. */
const RATE_STEP = 200;

/**
 * A snapshot's bucket list as a map: whole bucket numbers, counts rounded, at least 0 and at most what
 * the server takes for a bucket (a day of refused score frames would follow from one absurd count).
 */
function bucketMap(list: Buckets): Map<number, number> {
  const map = new Map<number, number>();
  for (const [bucket, tokens] of list) {
    map.set(Math.trunc(bucket) || 0, Math.min(MAX_BUCKET_TOKENS, Math.max(0, Math.round(tokens))));
  }
  return map;
}

function sameDetails(a: Status, b: Status): boolean {
  return a.state === b.state && a.tool === b.tool && a.model === b.model && a.surface === b.surface;
}

function ascending(entries: Iterable<[number, number]>): Buckets {
  return [...entries].sort((a, b) => a[0] - b[0]);
}

/**
 * Turns tracker snapshots into the live channel's status ("st") and score ("sc") frames: details at
 * once, rate changes only when large enough and not too often, changed buckets at most every 30 s.
 * Nothing is sent, recorded or queued while the channel is disconnected; `replay` catches up.
 */
export class StatusReporter {
  private status: Status;
  private buckets = new Map<number, number>();
  private snapshot: TrackerSnapshot | null = null;
  private lastSent: Status | null = null;
  private lastStatusAt = -Infinity;
  private sentBuckets = new Map<number, number>();
  private lastScoreAt = -Infinity;

  /**
   * @param presence a browser tab's own presence; null in the desktop shell.
   */
  constructor(
    private readonly send: (msg: ReportMsg) => void,
    private readonly connected: () => boolean,
    private readonly now: () => number = Date.now,
    private presence: TabPresence | null = null,
  ) {
    this.status = { state: presence ?? "idle", outPerMin: 0 };
  }

  /** The status to report now. */
  get currentStatus(): Status {
    return this.status;
  }

  /** The latest snapshot's buckets. */
  get currentBuckets(): BucketMap {
    return this.buckets;
  }

  update(s: TrackerSnapshot): void {
    this.snapshot = s;
    this.status = statusFromSnapshot(s, this.presence ?? "online");
    this.buckets = bucketMap(s.buckets);
    this.reportStatus();
    this.flushScore(false);
  }

  /** A tab's presence changed; a reporter made without one ignores this. */
  setPresence(p: TabPresence): void {
    if (this.presence === null || this.presence === p) return;
    this.presence = p;
    this.status = this.snapshot ? statusFromSnapshot(this.snapshot, p) : { state: p, outPerMin: 0 };
    this.reportStatus();
  }

  reportStatus(): void {
    const s = this.status;
    const last = this.lastSent;
    if (last === null || !sameDetails(s, last)) {
      this.sendStatus(s);
      return;
    }
    const delta = Math.abs(s.outPerMin - last.outPerMin);
    const largeEnough = delta >= RATE_STEP || delta * 10 >= last.outPerMin;
    if (delta > 0 && largeEnough && this.now() - this.lastStatusAt >= STATUS_MIN_INTERVAL_MS) {
      this.sendStatus(s);
    }
  }

  /** Sends the buckets that changed since they were last sent; `force` skips the 30 s wait. */
  flushScore(force: boolean): void {
    if (!this.connected()) return;
    const changed: Array<[number, number]> = [];
    let newBucket = false;
    for (const [bucket, tokens] of this.buckets) {
      const sent = this.sentBuckets.get(bucket);
      if (sent === tokens) continue;
      if (sent === undefined) newBucket = true;
      changed.push([bucket, tokens]);
    }
    if (changed.length === 0) return;
    const now = this.now();
    if (!force && !newBucket && now - this.lastScoreAt < SCORE_MIN_INTERVAL_MS) return;
    for (const [bucket, tokens] of changed) this.sentBuckets.set(bucket, tokens);
    this.lastScoreAt = now;
    this.send({ t: "sc", b: ascending(changed) });
  }

  /** After a (re)connect: the current status and, once a snapshot has come, the whole window. */
  replay(): void {
    if (!this.connected()) return;
    this.sendStatus(this.status);
    // Before any snapshot an empty window would wipe this device's score on the server.
    if (this.snapshot === null) return;
    this.sentBuckets = new Map(this.buckets);
    this.lastScoreAt = this.now();
    this.send({ t: "sc", b: ascending(this.buckets), full: true });
  }

  private sendStatus(s: Status): void {
    if (!this.connected()) return;
    this.lastSent = s;
    this.lastStatusAt = this.now();
    this.send({ t: "st", ...s });
  }
}
