// The operations every feature of the store uses: mode changes, live moments, friends from records, the send sound.

import type { FriendLive } from "@ambrel/protocol";
import { furthest } from "../receipts";
import { LIVE_MOMENT_MS, STANDINGS_DELAY_MS } from "./constants";
import type { StoreCore } from "./core";
import { inWindow } from "./helpers";
import { friendFrom } from "./records";
import type { Friend, LiveMoment, Mode } from "./types";

export type Moment = Omit<LiveMoment, "id">;

/** The home mode: the buddy list in a browser tab's messenger, the resting island elsewhere. */
export function home(c: StoreCore): Mode {
  return c.state.layout === "messenger" ? "list" : "rest";
}

/** The one way modes change, except where a mode is set directly. */
export function setMode(c: StoreCore, mode: Mode): void {
  if (c.state.mode === mode) return;
  if (inWindow(mode)) c.windowMode = mode;
  c.modeChangedAt = c.now();
  c.set({ mode, availabilityMenu: false });
  if (mode === "rest") c.hooks.atRest(c);
}

/**
 * Shows a moment on the wings for `ms` (null: until something else takes the island). Where there is no
 * notch to show it, news becomes a toast and a hint is dropped; a busy island drops it too.
 */
export function showLive(c: StoreCore, moment: Moment, ms: number | null = LIVE_MOMENT_MS): void {
  const s = c.state;
  if (s.layout === "messenger" || (s.layout === "tray" && s.visible)) {
    if (!moment.hint) c.showToast(`${moment.who} ${moment.what}`, ms ?? undefined);
    return;
  }
  if (s.mode !== "rest" && s.mode !== "peek" && s.mode !== "live") return;
  const id = ++c.momentSeq;
  c.set({ liveMoment: { ...moment, id } });
  setMode(c, "live");
  c.timers.cancel("live");
  if (ms === null) return;
  c.timers.start("live", ms, () => {
    if (c.state.mode === "live" && c.state.liveMoment?.id === id) setMode(c, "rest");
  });
}

/** The send sound, except in the open chat on a visible page. */
export function playSend(c: StoreCore): void {
  if (!(c.state.visible && c.state.mode === "chat")) c.play("send");
}

export function setFriend(c: StoreCore, friend: Friend): void {
  c.set((s) => ({ friends: { ...s.friends, [friend.id]: friend } }));
}

/**
 * A friend from a record (a sign-in, an accepted invite or request, "friend+"). A known friend keeps a
 * live status newer than the record, and their buckets when the record brings none.
 */
export function upsert(c: StoreCore, record: FriendLive): void {
  const friend = friendFrom(record);
  const known = c.state.friends[friend.id];
  if (known) {
    if (known.status.state !== "offline") friend.status = known.status;
    if (friend.buckets.size === 0) friend.buckets = known.buckets;
    const delivered = furthest(known.delivered, friend.delivered);
    if (delivered === undefined) delete friend.delivered;
    else friend.delivered = delivered;
  }
  setFriend(c, friend);
  if (friend.roomId) c.session.chat?.watch([friend.roomId]);
  scheduleStandingsCheck(c);
}

/** One check 600 ms after the last change that can move the standings. */
export function scheduleStandingsCheck(c: StoreCore): void {
  c.timers.start("standings", STANDINGS_DELAY_MS, () => c.hooks.checkStandings(c));
}
