// Which of a chat's loaded messages the list draws: the newest, and older ones as far back as the person has
// scrolled. However long the chat, a drawing of the list then costs what a short chat's does.

import { useMemo, useState } from "react";

/**
 * How many of the newest messages are drawn when the chat opens, and again once the list lets the oldest drawn
 * ones go: about two screens. Every drawn bubble adds to the frame that shows a new one (layout, paint, layers).
 */
export const DRAWN = 30;
/** How many older messages each reveal adds. */
export const REVEAL = 40;
/**
 * Following the bottom, how many new messages come before the oldest drawn ones are let go, all at once: each one
 * that lets a drawn message go moves every bubble below it, and the whole list is painted again.
 */
export const LET_GO = 30;

/**
 * Where drawing starts: the newest `DRAWN` (null), the oldest loaded message (a page of history is on its way and
 * shows as it comes), a message kept as the first drawn while the person reads back (`id`), or the first drawn
 * while the list follows the bottom (`following`), kept until `LET_GO` new messages have come below the newest
 * `DRAWN`.
 */
export type DrawnFrom = null | "oldest" | { id: string } | { following: string };

const isFollowing = (from: DrawnFrom): from is { following: string } =>
  typeof from === "object" && from !== null && "following" in from;

/** The index of the first message drawn; a message that is gone counts as the newest `DRAWN`. */
export function firstDrawn(messages: readonly { id: string }[], from: DrawnFrom): number {
  const newest = Math.max(0, messages.length - DRAWN);
  if (from === null) return newest;
  if (from === "oldest") return 0;
  const id = isFollowing(from) ? from.following : from.id;
  // From the newest: while the list follows the bottom the first drawn is among the newest, however long the chat.
  const at = messages.findLastIndex((m) => m.id === id);
  if (at < 0 || (isFollowing(from) && messages.length - at >= DRAWN + LET_GO)) return newest;
  return Math.min(at, newest);
}

export interface DrawnRange<M> {
  drawn: M[];
  /** How many loaded messages stand above the drawn ones. */
  hidden: number;
  /** Draws up to `REVEAL` more of the loaded messages above; false when all are drawn. */
  reveal(): boolean;
  /** Draws from the message at `index` on, when it is above the drawn ones. */
  include(index: number): void;
  /** While the person reads back: new messages no longer push the oldest drawn ones out. */
  hold(): void;
  /** Before a page of history is asked for: it is drawn as it comes. */
  fromOldest(): void;
  /**
   * Following the bottom, after a new message: the first drawn stays until `LET_GO` more have come, then only the
   * newest are drawn again; back from reading, only the newest at once.
   */
  newest(): void;
}

/** The drawn range of one chat (`key`); a new chat starts with its newest messages. */
export function useDrawnRange<M extends { id: string }>(messages: M[], key: string | null): DrawnRange<M> {
  const [state, setState] = useState<{ key: string | null; from: DrawnFrom }>({ key, from: null });
  const from = state.key === key ? state.from : null;
  const start = firstDrawn(messages, from);
  const drawn = useMemo(() => (start === 0 ? messages : messages.slice(start)), [messages, start]);
  const set = (next: DrawnFrom) => setState({ key, from: next });
  const startAt = (index: number) => {
    const id = messages[index]!.id;
    const already = from !== null && from !== "oldest" && "id" in from && from.id === id;
    if (!already) set({ id });
  };
  return {
    drawn,
    hidden: start,
    reveal() {
      if (start === 0) return false;
      startAt(Math.max(0, start - REVEAL));
      return true;
    },
    include(index) {
      if (index >= 0 && index < start) startAt(index);
    },
    hold() {
      if (from !== null && !isFollowing(from)) return;
      if (start > 0) startAt(start);
      else set("oldest");
    },
    fromOldest() {
      if (from !== "oldest") set("oldest");
    },
    newest() {
      if (from !== null && !isFollowing(from)) return set(null);
      const first = messages[start]?.id;
      if (first !== undefined && !(isFollowing(from) && from.following === first)) set({ following: first });
    },
  };
}
