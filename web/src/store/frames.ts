// The live channel's frames into the state: friends, your own status and score, requests, and their alerts.

import type {
  CheckedHello,
  DeviceScoreMsg,
  FriendProfileMsg,
  FriendScoreMsg,
  FriendStatusMsg,
  ServerMsg,
  Status,
} from "@ambrel/protocol";
import { bucketOf, type Check, CheckError, friendAddedFrame, helloFrame, WINDOW_BUCKETS } from "@ambrel/protocol";
import { Fmt } from "../game";
import { verbFor } from "../verbs";
import type { StoreCore } from "./core";
import { onKeyAsk, onKeyAskDone, refreshKeyAsks, resumeAsk } from "./keys";
import { furthest } from "../receipts";
import { scheduleStandingsCheck, setFriend, showLive, upsert } from "./operations";
import { applyBuckets, bucketsFrom, friendFrom, NO_BUCKETS, statusOf } from "./records";
import { ACCOUNT_DELETED, signOut } from "./signOut";
import { cameOnline, checkPresence, onSelfStatus, shouldAnnounceBurn, shouldAnnounceOnline, withOtherDevices } from "./standings";
import type { Friend, State } from "./types";

/** One server frame; frames about ids that are not friends, and frames of other kinds, do nothing. */
export function handle(c: StoreCore, frame: ServerMsg): void {
  switch (frame.t) {
    case "hello": {
      const hello = checkedFrame(helloFrame, frame);
      if (hello) onHello(c, hello);
      return;
    }
    case "req+":
      return onRequest(c, frame.from);
    case "st":
      return onStatus(c, frame);
    case "rt":
      return onRate(c, frame.id, frame.outPerMin);
    case "dv":
      return onDeviceScore(c, frame);
    case "sc":
      return onScore(c, frame);
    case "sm":
      return onProfile(c, frame);
    case "friend+": {
      const added = checkedFrame(friendAddedFrame, frame);
      if (added === null) return;
      upsert(c, added.friend);
      c.play("arrive");
      showLive(c, {
        who: Fmt.firstName(added.friend.displayName),
        what: added.joined ? "joined" : "is now a friend",
        accent: "blue",
        icon: "zap",
        friendId: added.friend.id,
      });
      return;
    }
    case "friend-":
      return onUnfriended(c, frame.id);
    case "poke":
      c.session.chat?.poke(frame.roomIds ?? []);
      return;
    case "dl":
      return onDelivered(c, frame.id, frame.ts ?? 0);
    case "inv":
      if (c.state.me) c.set((s) => ({ me: s.me && { ...s.me, invisible: frame.invisible } }));
      return;
    case "keyreq":
      return onKeyAsk(c, frame.req);
    case "keyreq-":
      return onKeyAskDone(c, frame.id, frame.deviceId, frame.outcome);
    case "error":
      if (frame.error === "account_deleted") {
        signOut(c, ACCOUNT_DELETED, { serverLogout: false });
      } else {
        console.warn("Ambrel live:", frame.error);
      }
      return;
  }
}

/** A frame the store relies on, checked: one of the wrong shape is dropped with a warning that says why. */
function checkedFrame<T>(check: Check<T>, frame: ServerMsg): T | null {
  try {
    return check(frame, frame.t);
  } catch (error) {
    if (!(error instanceof CheckError)) throw error;
    console.warn(`Ambrel live: a "${frame.t}" frame is not of the expected shape: ${error.message}`);
    return null;
  }
}

/**
 * Your status after a hello. In the shell it is this device's own, which the replay makes the server's:
 * the server's view was taken before this connection counted, and with no agent running no snapshot
 * may come to replace it.
 */
function helloSelfStatus(c: StoreCore, me: NonNullable<CheckedHello["me"]>): Status {
  const reporter = c.session.reporter;
  if (c.desktop !== null && reporter !== null) return statusOf(reporter.currentStatus);
  return statusOf({ ...me, state: me.state ?? "offline", outPerMin: me.outPerMin ?? 0 });
}

function onHello(c: StoreCore, frame: CheckedHello): void {
  c.session.youId = frame.you;
  const previous = c.state.friends;
  const list = frame.friends ?? [];
  const friends: Record<string, Friend> = {};
  for (const entry of list) {
    const friend = friendFrom(entry);
    const delivered = furthest(previous[friend.id]?.delivered, friend.delivered);
    if (delivered === undefined) delete friend.delivered;
    else friend.delivered = delivered;
    friends[friend.id] = friend;
  }
  c.session.selfDevice = frame.dev ?? null;

  const me = frame.me;
  const patch: Partial<State> = { friends, now: c.now() };
  if (me?.invisible !== undefined && c.state.me) patch.me = { ...c.state.me, invisible: me.invisible };
  c.session.otherDevices.clear();
  for (const device of me?.devices ?? []) {
    if (device.dev !== frame.dev) c.session.otherDevices.set(device.dev, bucketsFrom(device.b));
  }
  if (me) {
    patch.self = { status: helloSelfStatus(c, me), buckets: bucketsFrom(me.buckets) };
  }
  c.set(patch);

  c.session.chat?.watch(list.map((f) => f.roomId));
  c.session.reporter?.replay();
  // A tab says again that it is here.
  c.session.sentPresence = null;
  checkPresence(c);
  if (c.session.deliveredPoints.size > 0) c.session.live?.delivered?.([...c.session.deliveredPoints]);
  c.session.helloSeen = true;
  c.session.helloAt = c.now();
  // The hello itself never counts as an overtake.
  c.session.lastBoard = c.derived.board;

  const inSession = c.guard();
  c.deps.api.requests().then(
    (requests) => {
      if (inSession()) c.set({ requests: requests ?? [] });
    },
    () => {
      // The next hello asks again.
    },
  );
  refreshKeyAsks(c);
  if (c.state.e2ee.kind === "needs-key" && c.state.handoff !== "opening") resumeAsk(c);
}

function onRequest(c: StoreCore, from: { id: string; displayName: string }): void {
  if (!c.state.requests.some((r) => r.id === from.id)) {
    c.set((s) => ({ requests: [{ id: from.id, displayName: from.displayName }, ...s.requests] }));
  }
  c.play("arrive");
  showLive(c, { who: Fmt.firstName(from.displayName), what: "wants to be friends", accent: "blue", icon: "zap" });
}

function onStatus(c: StoreCore, frame: FriendStatusMsg): void {
  if (frame.id === c.session.youId) {
    // In the desktop shell the tracker reports you; the server's view of you is older.
    if (c.desktop === null) onSelfStatus(c, statusOf(frame));
    return;
  }
  const friend = c.state.friends[frame.id];
  if (friend === undefined) return;
  const now = c.now();
  const from = friend.status.state;
  const started = from !== "burning" && frame.state === "burning";
  const back = cameOnline(from, frame.state);
  if (from === "burning" && frame.state !== "burning") c.session.stoppedBurningAt.set(friend.id, now);
  setFriend(c, { ...friend, status: statusOf(frame) });

  if (started && c.session.helloSeen && !friend.quiet && shouldAnnounceBurn(c.session.stoppedBurningAt.get(friend.id), now)) {
    c.play("burn");
    showLive(c, {
      who: Fmt.firstName(friend.displayName),
      what: "is " + verbFor(friend.id, friend.buckets, now).toLowerCase(),
      accent: "hot",
      icon: "flame",
      friendId: friend.id,
    });
  }
  if (
    back &&
    c.session.helloSeen &&
    !friend.quiet &&
    shouldAnnounceOnline(c.session.onlineAnnouncedAt.get(friend.id), c.session.helloAt, now)
  ) {
    c.session.onlineAnnouncedAt.set(friend.id, now);
    c.play("arrive");
    showLive(c, {
      who: Fmt.firstName(friend.displayName),
      what: "is online",
      accent: "green",
      icon: "online",
      friendId: friend.id,
    });
  }
  scheduleStandingsCheck(c);
}

/** Rate only: no standings check. */
function onRate(c: StoreCore, id: string, outPerMin: number): void {
  if (id === c.session.youId) {
    const self = c.state.self;
    if (c.desktop === null && self) c.set({ self: { status: { ...self.status, outPerMin }, buckets: self.buckets } });
    return;
  }
  const friend = c.state.friends[id];
  if (friend) setFriend(c, { ...friend, status: { ...friend.status, outPerMin } });
}

/** One of your other devices' buckets, in the desktop shell, which adds them to this machine's. */
function onDeviceScore(c: StoreCore, frame: DeviceScoreMsg): void {
  if (c.desktop === null || frame.dev === c.session.selfDevice) return;
  const map = applyBuckets(c.session.otherDevices.get(frame.dev) ?? NO_BUCKETS, frame.b, false);
  const oldest = bucketOf(c.now()) - WINDOW_BUCKETS;
  for (const bucket of [...map.keys()]) if (bucket <= oldest) map.delete(bucket);
  if (map.size > 0) c.session.otherDevices.set(frame.dev, map);
  else c.session.otherDevices.delete(frame.dev);
  const self = c.state.self;
  if (self && c.session.reporter) {
    c.set({ self: { status: self.status, buckets: withOtherDevices(c, c.session.reporter.currentBuckets) } });
    scheduleStandingsCheck(c);
  }
}

function onScore(c: StoreCore, frame: FriendScoreMsg): void {
  const full = frame.full === true;
  if (frame.id === c.session.youId) {
    if (c.desktop !== null) return;
    const self = c.state.self ?? { status: { state: "offline", outPerMin: 0 }, buckets: NO_BUCKETS };
    c.set({ self: { status: self.status, buckets: applyBuckets(self.buckets, frame.b, full) } });
    scheduleStandingsCheck(c);
    return;
  }
  const friend = c.state.friends[frame.id];
  if (friend === undefined) return;
  setFriend(c, { ...friend, buckets: applyBuckets(friend.buckets, frame.b, full) });
  scheduleStandingsCheck(c);
}

function onProfile(c: StoreCore, frame: FriendProfileMsg): void {
  const profile = {
    displayName: frame.displayName,
    statusMessage: frame.statusMessage,
    statusEmoji: frame.statusEmoji ?? "",
    away: frame.away === true,
    quiet: frame.quiet === true,
  };
  if (frame.id === c.session.youId) {
    if (c.state.me) c.set((s) => ({ me: s.me && { ...s.me, ...profile } }));
    return;
  }
  const friend = c.state.friends[frame.id];
  if (friend) setFriend(c, { ...friend, ...profile });
}

function onUnfriended(c: StoreCore, id: string): void {
  const s = c.state;
  if (s.friends[id] === undefined) return;
  const { [id]: _gone, ...friends } = s.friends;
  const patch: Partial<State> = { friends };
  if (s.chatFriendId === id) {
    patch.chatFriendId = null;
    if (s.mode === "chat") patch.mode = "list";
  }
  c.set(patch);
  scheduleStandingsCheck(c);
}

/** How far a friend's apps have your messages; it never moves back. */
function onDelivered(c: StoreCore, id: string, ts: number): void {
  const friend = c.state.friends[id];
  if (friend && ts > (friend.delivered ?? 0)) setFriend(c, { ...friend, delivered: ts });
}
