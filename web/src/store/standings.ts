// Your own status and score, the standings check with its overtakes, the tick, and a browser tab's presence.

import type { Activity, Status } from "@ambrel/protocol";
import type { TrackerSnapshot } from "../desktop";
import { Fmt, overtakes, type BucketMap } from "../game";
import { ACTIVE_PREF, ACTIVE_WRITE_MS, tabPresence } from "../presence";
import { verbFor } from "../verbs";
import { BURN_ALERT_COOLDOWN_MS, HINT_MOMENT_MS, ONLINE_QUIET_AFTER_HELLO_MS } from "./constants";
import type { StoreCore } from "./core";
import { loadBoard } from "./leaderboard";
import { takeNudgeSuggestion } from "./notHereYet";
import { scheduleStandingsCheck, showLive } from "./operations";
import { NO_BUCKETS, statusOf } from "./records";
import type { Accent } from "./types";

/** A start of burning is news unless the last stop was less than 30 minutes ago. */
export function shouldAnnounceBurn(stoppedAt: number | undefined, now: number): boolean {
  return stoppedAt === undefined || now - stoppedAt >= BURN_ALERT_COOLDOWN_MS;
}

/**
 * Only offline to online or vibing: a laptop waking for a moment, or someone set Away, reconnects Idle,
 * and burning has its own alert.
 */
export function cameOnline(from: Activity, to: Activity): boolean {
  return from === "offline" && (to === "online" || to === "vibing");
}

export function shouldAnnounceOnline(lastAt: number | undefined, helloAt: number | undefined, now: number): boolean {
  if (helloAt === undefined || now - helloAt < ONLINE_QUIET_AFTER_HELLO_MS) return false;
  return lastAt === undefined || now - lastAt >= BURN_ALERT_COOLDOWN_MS;
}

/** Records a stop; true when this is a start of burning worth announcing. */
function selfStartedBurning(c: StoreCore, was: boolean, is: boolean): boolean {
  if (was && !is) c.session.selfStoppedBurningAt = c.now();
  return !was && is && shouldAnnounceBurn(c.session.selfStoppedBurningAt, c.now());
}

/** The verb your row shows and your friends see, in lower case. */
function myVerb(c: StoreCore): string {
  const s = c.state;
  return verbFor(s.me?.id ?? "me", s.self?.buckets ?? NO_BUCKETS, c.now()).toLowerCase();
}

/** "bimbling", or "bimbling · #2" once your rank is known. */
function verbWithRank(c: StoreCore): string {
  const rank = c.derived.myRank;
  return rank === null ? myVerb(c) : `${myVerb(c)} · #${rank}`;
}

/** This machine's buckets with every other device's counts added, bucket by bucket. */
export function withOtherDevices(c: StoreCore, local: BucketMap): BucketMap {
  const total = new Map(local);
  for (const device of c.session.otherDevices.values()) {
    for (const [bucket, tokens] of device) total.set(bucket, (total.get(bucket) ?? 0) + tokens);
  }
  return total;
}

/** A tracker snapshot: the reporter reports it; in the shell it is also your own row. */
export function applySnapshot(c: StoreCore, snapshot: TrackerSnapshot): void {
  const reporter = c.session.reporter;
  if (reporter === null) return;
  reporter.update(snapshot);
  if (c.desktop === null) {
    const viaApp = snapshot.app === true;
    const own = snapshot.own === true;
    const s = c.state;
    if (!s.extensionConnected || s.extensionViaApp !== viaApp || s.extensionOwn !== own) {
      c.set({ extensionConnected: true, extensionViaApp: viaApp, extensionOwn: own });
    }
    return;
  }
  const wasBurning = c.state.self?.status.state === "burning";
  const status = statusOf(reporter.currentStatus);
  c.set({
    self: { status, buckets: withOtherDevices(c, reporter.currentBuckets) },
    now: c.now(),
  });
  if (selfStartedBurning(c, wasBurning, status.state === "burning") && c.session.helloSeen) {
    c.play("burn");
    const suggestion = takeNudgeSuggestion(c);
    if (suggestion) {
      showLive(
        c,
        {
          who: "You're " + myVerb(c),
          what: "Nudge " + Fmt.firstName(suggestion.name) + "?",
          accent: "hot",
          icon: "flame",
          inviteeId: suggestion.id,
        },
        HINT_MOMENT_MS,
      );
    } else {
      showLive(c, { who: "You're", what: verbWithRank(c), accent: "hot", icon: "flame" });
    }
  }
  scheduleStandingsCheck(c);
}

/** A browser tab hears the server's merged status of you. */
export function onSelfStatus(c: StoreCore, status: Status): void {
  const wasBurning = c.state.self?.status.state === "burning";
  c.set((s) => ({ self: { status, buckets: s.self?.buckets ?? NO_BUCKETS } }));
  if (selfStartedBurning(c, wasBurning, status.state === "burning") && c.session.helloSeen) {
    c.play("burn");
    // In the messenger your own row already turns hot.
    if (c.state.layout !== "messenger") {
      showLive(c, { who: "You're", what: verbWithRank(c), accent: "hot", icon: "flame" });
    }
  }
  scheduleStandingsCheck(c);
}

function flareUp(c: StoreCore, accent: Accent): void {
  c.set((s) => ({ flare: { n: s.flare.n + 1, accent } }));
}

function friendNamed(c: StoreCore, name: string): string | undefined {
  return Object.values(c.state.friends).find((f) => f.displayName === name)?.id;
}

function withFriend(id: string | undefined): { friendId?: string } {
  return id === undefined ? {} : { friendId: id };
}

/** The standings now against those of the last check: an overtake of or by you is news. */
export function checkStandings(c: StoreCore): void {
  c.set({ now: c.now() });
  const board = c.derived.board;
  const session = c.session;
  const previous = session.lastBoard;
  session.lastBoard = board;
  // An overtake is about you: it needs a hello, a board to compare with, and your own score.
  if (!session.helloSeen || previous === null || c.state.self === null) return;
  const [change] = overtakes(previous, board);
  if (change === undefined) return;
  switch (change.kind) {
    case "nowFirst":
      flareUp(c, "gold");
      c.play("firstPlace");
      showLive(c, { who: "You", what: "now #1", accent: "gold", icon: "crown" });
      return;
    case "passed":
      flareUp(c, "hot");
      c.play("passed");
      showLive(c, {
        who: "You",
        what: "passed " + Fmt.firstName(change.name),
        accent: "hot",
        icon: "flame",
        ...withFriend(friendNamed(c, change.name)),
      });
      return;
    case "passedBy": {
      const friends = Object.values(c.state.friends);
      if (friends.some((f) => f.displayName === change.name && f.quiet)) return;
      flareUp(c, "hot");
      c.play("passedBy");
      showLive(c, {
        who: Fmt.firstName(change.name),
        what: "passed you",
        accent: "hot",
        icon: "flame",
        ...withFriend(friendNamed(c, change.name)),
      });
      return;
    }
  }
}

/** Every 30 s and when the page becomes visible: scores decay, waiting buckets go, presence is checked. */
export function tick(c: StoreCore): void {
  c.set({ now: c.now() });
  c.session.reporter?.flushScore(false);
  checkPresence(c);
  scheduleStandingsCheck(c);
  if (c.state.mode === "board") void loadBoard(c);
}

/** Input on the page: shared with every tab at most every 15 s, at once when coming back from Idle. */
export function userActive(c: StoreCore): void {
  const now = c.now();
  if (now - c.inputAt < ACTIVE_WRITE_MS && c.session.sentPresence !== "idle") return;
  c.inputAt = now;
  c.deps.sessions.setPref(ACTIVE_PREF, String(now));
  checkPresence(c);
}

/** A browser tab's Online or Idle, from the later of this page's input and any tab's. */
export function checkPresence(c: StoreCore): void {
  if (c.desktop !== null || c.state.phase !== "ready") return;
  const shared = Number(c.deps.sessions.getPref(ACTIVE_PREF));
  const lastInput = Math.max(c.inputAt, Number.isFinite(shared) ? shared : 0);
  const presence = tabPresence(lastInput, c.now());
  if (c.session.reporter) {
    c.session.reporter.setPresence(presence);
    return;
  }
  const live = c.session.live;
  if (live?.connected && presence !== c.session.sentPresence) {
    c.session.sentPresence = presence;
    live.presence(presence);
  }
}

/** The browser is back online: reconnect now. */
export function online(c: StoreCore): void {
  c.session.live?.kick();
}
