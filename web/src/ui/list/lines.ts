// The buddy list's texts: each row's grey line, its accessible name and its when-line.

import type { Activity, Me } from "@ambrel/protocol";
import type { ChatMessage } from "../../chat";
import { Fmt, type BucketMap } from "../../game";
import type { Friend, SelfState } from "../../store";
import { burnLine, lastBurnAt, verbFor } from "../../verbs";

/** A key ask younger than this reads "just signed in". */
export const KEY_ASK_FRESH_MS = 15 * 60_000;
/** A chat whose last message is younger than this shows it as the row's grey line. */
export const LIVE_CHAT_MS = 15 * 60_000;

/** A grey line: the full text, and a shorter one for when the full one doesn't fit. */
export interface GreyLine {
  full: string;
  short?: string;
  /** The line is a live chat ("typing…" or the newest message). */
  live?: boolean;
}

/** What a friend or you are doing: the burn line while burning, else the plain work line. */
export function workLine(
  id: string,
  buckets: BucketMap,
  status: { state: Activity; outPerMin: number; tool?: string; model?: string },
  now: number,
): GreyLine {
  if (status.state === "burning") {
    const rate = status.outPerMin > 0 ? Fmt.rate(status.outPerMin) : null;
    return burnLine(verbFor(id, buckets, now), Fmt.tool(status.tool), rate);
  }
  return { full: Fmt.work(status.state, status.tool, status.model) };
}

function messageLine(message: ChatMessage): string {
  const text = message.kind === "nudge" ? "⚡ nudge" : message.text;
  return message.own ? `You: ${text}` : text;
}

export interface FriendLineInput {
  friend: Friend;
  typing: boolean;
  messages: readonly ChatMessage[] | undefined;
  unread: number;
  now: number;
}

export function friendLine({ friend, typing, messages, unread, now }: FriendLineInput): GreyLine {
  if (typing) return { full: "typing…", live: true };
  const newest = messages?.findLast((m) => m.kind !== "deleted");
  if (newest && (unread > 0 || now - newest.ts < LIVE_CHAT_MS)) return { full: messageLine(newest), live: true };
  if (friend.statusMessage) return { full: friend.statusMessage };
  if (friend.away && friend.status.state !== "offline") return { full: "Away" };
  return workLine(friend.id, friend.buckets, friend.status, now);
}

/** The state a friend's row names: "away" when they set it and are not offline. */
export function shownState(friend: Friend): string {
  return friend.away && friend.status.state !== "offline" ? "away" : friend.status.state;
}

export function friendLabel(friend: Friend, rank: number | null, score: number): string {
  let label = `Open chat with ${friend.displayName}`;
  if (rank !== null) label += `, #${rank}`;
  if (score > 0) label += `, ${Fmt.score(score)} tokens`;
  return `${label}, ${shownState(friend)}`;
}

/** Under the score: when their agents last burned. */
export function burnedWhen(state: Activity, buckets: BucketMap, now: number): string {
  if (state === "burning") return "burning now";
  const last = lastBurnAt(buckets, now);
  if (last === null) return "nothing today";
  const ago = Fmt.ago(last, now);
  return ago === "now" ? "burned just now" : `burned ${ago} ago`;
}

/** The state your own row shows. */
export function myState(me: Me | null, self: SelfState | null): Activity {
  if (me?.invisible) return "offline";
  if (me?.away) return "idle";
  return self?.status.state ?? "online";
}

export function myLine(me: Me | null, self: SelfState | null, now: number): GreyLine {
  if (me?.statusMessage) return { full: me.statusMessage };
  if (me?.invisible) return { full: "Invisible" };
  if (me?.away) return { full: "Away" };
  if (self && (self.status.state === "burning" || self.status.state === "vibing")) {
    return workLine(me?.id ?? "me", self.buckets, self.status, now);
  }
  if (me?.quiet) return { full: "Quiet" };
  return { full: "Set a status" };
}

export function keyAskLine(at: number, now: number): string {
  const when = now - at < KEY_ASK_FRESH_MS ? "just signed in" : `asked ${Fmt.ago(at, now)} ago`;
  return `${when} · wants your chats`;
}
