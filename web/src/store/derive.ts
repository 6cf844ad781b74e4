// The values computed from one state record (scores, standings, glow, rival, list order), once per record.

import { ACTIVITY_ORDER, board as standings, glow, rank, rival, score } from "../game";
import type { Entry } from "../game";
import { notHereYet } from "../nudges";
import { LESSON_GLOWS } from "./constants";
import type { Derived, Friend, State } from "./types";

const memo = new WeakMap<State, Derived>();
const collator = new Intl.Collator();

/** The derived values of a state record; every reader of one record shares one object. */
export function derive(s: State): Derived {
  let derived = memo.get(s);
  if (derived === undefined) {
    derived = compute(s);
    memo.set(s, derived);
  }
  return derived;
}

function byId(a: Friend, b: Friend): number {
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

function compute(s: State): Derived {
  const scores = new Map<string, number>();
  const scoreOf = (friend: Friend): number => {
    let value = scores.get(friend.id);
    if (value === undefined) {
      value = score(friend.buckets, s.now);
      scores.set(friend.id, value);
    }
    return value;
  };

  const self = s.self;
  const myScore = self ? score(self.buckets, s.now) : 0;
  const selfKnown = self !== null;
  const meBurning = self?.status.state === "burning";
  const myRate = self !== null && meBurning ? self.status.outPerMin : 0;

  const friends = Object.values(s.friends).sort(byId);
  const entries: Entry[] = friends.map((f) => ({
    id: f.id,
    name: f.displayName,
    score: scoreOf(f),
    burning: f.status.state === "burning",
  }));
  const board = standings({ id: "me", name: "You", score: myScore, burning: meBurning }, entries);
  const myRank = selfKnown ? rank("me", board) : null;

  const unreadOf = (friend: Friend): number => (friend.roomId ? (s.unread[friend.roomId] ?? 0) : 0);
  let totalUnread = 0;
  let unreadFriend: Friend | null = null;
  let unreadFriendTs = 0;
  for (const f of friends) {
    const unread = unreadOf(f);
    if (unread <= 0) continue;
    totalUnread += unread;
    const ts = (f.roomId ? s.messages[f.roomId]?.at(-1)?.ts : undefined) ?? 0;
    if (unreadFriend === null || ts > unreadFriendTs) {
      unreadFriend = f;
      unreadFriendTs = ts;
    }
  }

  const shown = (f: Friend): boolean =>
    f.status.state !== "offline" || s.showOffline || unreadOf(f) > 0 || s.chatFriendId === f.id;
  const ranked = board
    .filter((e) => e.id !== "me" && e.score > 0)
    .map((e) => s.friends[e.id])
    .filter((f): f is Friend => f !== undefined && shown(f));
  const unranked = friends
    .filter((f) => scoreOf(f) <= 0 && shown(f))
    .sort(
      (a, b) => ACTIVITY_ORDER[b.status.state] - ACTIVITY_ORDER[a.status.state] || collator.compare(a.displayName, b.displayName),
    );

  const restingGlow = glow({
    unread: totalUnread,
    myRank,
    boardSize: board.length,
    myScore,
    meBurning,
    myRate,
    anyFriendBurning: friends.some((f) => f.status.state === "burning"),
  });
  const lesson = s.raceLesson;
  const notchGlow = lesson?.kind === "glow" ? (LESSON_GLOWS[lesson.index]?.glow ?? null) : s.mode === "rest" ? restingGlow : null;

  const offline = friends.filter((f) => f.status.state === "offline");

  return {
    myScore,
    selfKnown,
    meBurning,
    myRate,
    board,
    myRank,
    totalUnread,
    unreadFriend,
    glow: restingGlow,
    notchGlow,
    rival: rival(board, myRank, unreadFriend?.id ?? null),
    ranked,
    unranked,
    hiddenOffline: offline.filter((f) => !shown(f)).length,
    offlineCount: offline.length,
    notHereYet: notHereYet(
      s.nudge.invitable,
      friends.map((f) => f.displayName),
      s.nudge.nudgedAt,
      s.now,
    ),
    scoreOf,
    rankOf: (id) => rank(id, board),
    unreadOf,
  };
}
