// Which of a chat's loaded messages the list draws: the newest, and older ones as far back as the person has
// scrolled. However long the chat, a drawing of the list then costs what a short chat's does.

import { useMemo, useState } from "react";

/** How many of the newest messages are drawn when the chat opens, and again once a new one comes at the bottom. */
export const DRAWN = 60;
/** How many older messages each reveal adds. */
export const REVEAL = 40;
/**
 * Following the bottom, how many new messages come before the oldest drawn ones are let go, all at once: each one
 * that lets a drawn message go moves every bubble below it, and the whole list is painted again.
 */
export const LET_GO = 40;

/**
 * Where drawing starts: the newest `DRAWN` (null), the oldest loaded message (a page of history is on its way and
 * shows as it comes), or a message kept as the first drawn while the person reads back.
 */
export type DrawnFrom = null | "oldest" | { id: string };

/**
 * The index of the first message drawn; a message that is gone counts as the newest `DRAWN`. Following the bottom,
 * between `DRAWN` and `DRAWN + LET_GO - 1` are drawn.
 */
export function firstDrawn(messages: readonly { id: string }[], from: DrawnFrom): number {
  const newest = Math.max(0, messages.length - DRAWN);
  if (from === null) return newest - (newest % LET_GO);
  if (from === "oldest") return 0;
  const at = messages.findIndex((m) => m.id === from.id);
  return at < 0 ? newest : Math.min(at, newest);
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
  /** Following the bottom: only the newest are drawn again. */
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
    const already = from !== null && from !== "oldest" && from.id === id;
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
      if (from !== null) return;
      if (start > 0) startAt(start);
      else set("oldest");
    },
    fromOldest() {
      if (from !== "oldest") set("oldest");
    },
    newest() {
      if (from !== null) set(null);
    },
  };
}
