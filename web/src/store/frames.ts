// The live channel's frames into the state: friends, your own status and score, requests, and their alerts.

import type {
  DeviceScoreMsg,
  FriendLive,
  FriendProfileMsg,
  FriendScoreMsg,
  FriendStatusMsg,
  HelloMsg,
  ServerMsg,
} from "@ambrel/protocol";
import { bucketOf, WINDOW_BUCKETS } from "@ambrel/protocol";
import { Fmt } from "../game";
import { verbFor } from "../verbs";
import type { StoreCore } from "./core";
import { onKeyAsk, onKeyAskDone, refreshKeyAsks, resumeAsk } from "./keys";
import { showLive } from "./moments";
import { furthest } from "../receipts";
import { applyBuckets, bucketsFrom, friendFrom, NO_BUCKETS, statusOf } from "./records";
import { ACCOUNT_DELETED, signOut } from "./session";
import {
  cameOnline,
  checkPresence,
  onSelfStatus,
  scheduleStandingsCheck,
  shouldAnnounceBurn,
  shouldAnnounceOnline,
  withOtherDevices,
} from "./standings";
import type { Friend, State } from "./types";

/** One server frame; frames about ids that are not friends, and frames of other kinds, do nothing. */
export function handle(c: StoreCore, frame: ServerMsg): void {
  switch (frame.t) {
    case "hello":
      return onHello(c, frame);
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
    case "friend+":
      upsert(c, frame.friend);
      c.play("arrive");
      showLive(c, {
        who: Fmt.firstName(frame.friend.displayName),
        what: frame.joined ? "joined" : "is now a friend",
        accent: "blue",
        icon: "zap",
        friendId: frame.friend.id,
      });
      return;
    case "friend-":
      return onUnfriended(c, frame.id);
    case "poke":
      c.chat?.poke(frame.roomIds ?? []);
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

function onHello(c: StoreCore, frame: HelloMsg): void {
  c.youId = frame.you;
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
  c.selfDevice = frame.dev ?? null;

  const me = frame.me;
  const patch: Partial<State> = { friends, now: c.now() };
  if (me?.invisible !== undefined && c.state.me) patch.me = { ...c.state.me, invisible: me.invisible };
  c.otherDevices.clear();
  for (const device of me?.devices ?? []) {
    if (device.dev !== frame.dev) c.otherDevices.set(device.dev, bucketsFrom(device.b));
  }
  if (me) {
    patch.self = {
      status: statusOf({ ...me, state: me.state ?? "offline", outPerMin: me.outPerMin ?? 0 }),
      buckets: bucketsFrom(me.buckets),
    };
  }
  c.set(patch);

  c.chat?.watch(list.map((f) => f.roomId));
  c.reporter?.replay();
  // A tab says again that it is here.
  c.sentPresence = null;
  checkPresence(c);
  if (c.deliveredPoints.size > 0) c.live?.delivered?.([...c.deliveredPoints]);
  c.helloSeen = true;
  c.helloAt = c.now();
  // The hello itself never counts as an overtake.
  c.lastBoard = c.derived.board;

  const session = c.session();
  c.deps.api.requests().then(
    (requests) => {
      if (c.session() === session) c.set({ requests: requests ?? [] });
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
  if (frame.id === c.youId) {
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
  if (from === "burning" && frame.state !== "burning") c.stoppedBurningAt.set(friend.id, now);
  setFriend(c, { ...friend, status: statusOf(frame) });

  if (started && c.helloSeen && !friend.quiet && shouldAnnounceBurn(c.stoppedBurningAt.get(friend.id), now)) {
    c.play("burn");
    showLive(c, {
      who: Fmt.firstName(friend.displayName),
      what: "is " + verbFor(friend.id, friend.buckets, now).toLowerCase(),
      accent: "hot",
      icon: "flame",
      friendId: friend.id,
    });
  }
  if (back && c.helloSeen && !friend.quiet && shouldAnnounceOnline(c.onlineAnnouncedAt.get(friend.id), c.helloAt, now)) {
    c.onlineAnnouncedAt.set(friend.id, now);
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
  if (id === c.youId) {
    const self = c.state.self;
    if (c.desktop === null && self) c.set({ self: { status: { ...self.status, outPerMin }, buckets: self.buckets } });
    return;
  }
  const friend = c.state.friends[id];
  if (friend) setFriend(c, { ...friend, status: { ...friend.status, outPerMin } });
}

/** One of your other devices' buckets, in the desktop shell, which adds them to this machine's. */
function onDeviceScore(c: StoreCore, frame: DeviceScoreMsg): void {
  if (c.desktop === null || frame.dev === c.selfDevice) return;
  const map = applyBuckets(c.otherDevices.get(frame.dev) ?? NO_BUCKETS, frame.b, false);
  const oldest = bucketOf(c.now()) - WINDOW_BUCKETS;
  for (const bucket of [...map.keys()]) if (bucket <= oldest) map.delete(bucket);
  if (map.size > 0) c.otherDevices.set(frame.dev, map);
  else c.otherDevices.delete(frame.dev);
  const self = c.state.self;
  if (self && c.reporter) {
    c.set({ self: { status: self.status, buckets: withOtherDevices(c, c.reporter.currentBuckets) } });
    scheduleStandingsCheck(c);
  }
}

function onScore(c: StoreCore, frame: FriendScoreMsg): void {
  const full = frame.full === true;
  if (frame.id === c.youId) {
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
  if (frame.id === c.youId) {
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

function setFriend(c: StoreCore, friend: Friend): void {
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
  if (friend.roomId) c.chat?.watch([friend.roomId]);
  scheduleStandingsCheck(c);
}
