// Your own profile line and privacy flags: status words, status emoji, availability, discoverable, on the board.

import { type Me, type MePatch, meRecord } from "@ambrel/protocol";
import { checked } from "../api";
import { boardKey } from "../boards";
import type { StoreCore } from "./core";
import { availabilityOf, cutText, errorText } from "./helpers";
import type { Availability } from "./types";

const STATUS_MAX = 80;

/**
 * Changes your profile at once and tells the server; its answer replaces the profile, and a refusal puts
 * back the very object there was before. An answer that comes after the session ended is dropped.
 */
async function updateMine(c: StoreCore, patch: MePatch): Promise<void> {
  const before = c.state.me;
  if (before === null) return;
  const inSession = c.guard();
  c.set({ me: { ...before, ...patch } });
  try {
    const me = checked(meRecord, await c.deps.api.updateMe(patch), "profile");
    if (inSession()) c.set({ me });
  } catch (error) {
    if (!inSession()) return;
    c.set({ me: before });
    c.showToast(errorText(error));
  }
}

/** Sends the change only when it differs from what your profile holds. */
function changeMine<K extends keyof MePatch>(c: StoreCore, field: K, value: Me[K], present: (me: Me) => Me[K]): void {
  const me = c.state.me;
  if (me === null || present(me) === value) return;
  void updateMine(c, { [field]: value } as MePatch);
}

/** Your status words: single blanks, none at the ends, at most 80 code units. */
export function setStatusMessage(c: StoreCore, text: string): void {
  c.set({ editingStatus: false });
  const words = cutText(text.trim().replace(/\s+/g, " "), STATUS_MAX);
  changeMine(c, "statusMessage", words, (me) => me.statusMessage);
}

/** The emoji by your name ("" clears it); the editor stays open for the words. */
export function setStatusEmoji(c: StoreCore, emoji: string): void {
  changeMine(c, "statusEmoji", emoji, (me) => me.statusEmoji ?? "");
}

/** What friends see of you: the three flags go together, at most one of them set. */
export function setAvailability(c: StoreCore, choice: Availability): void {
  c.set({ availabilityMenu: false });
  const me = c.state.me;
  if (me === null || availabilityOf(me) === choice) return;
  void updateMine(c, { away: choice === "away", invisible: choice === "invisible", quiet: choice === "quiet" });
}

/** Privacy flags always send, so the server's view is settled whatever this device believed. */
export function setDiscoverable(c: StoreCore, on: boolean): void {
  void updateMine(c, { discoverable: on });
}

/** Also drops both cached global boards, which are fetched again when next shown; a rollback keeps them dropped. */
export function setOnLeaderboard(c: StoreCore, on: boolean): void {
  if (c.state.me === null) return;
  c.set((s) => ({
    board: {
      ...s.board,
      data: { ...s.board.data, [boardKey("day", "global")]: undefined, [boardKey("week", "global")]: undefined },
    },
  }));
  void updateMine(c, { onLeaderboard: on });
}

export function setEditingStatus(c: StoreCore, on: boolean): void {
  c.set({ editingStatus: on, statusEmojiPicker: false, ...(on ? { availabilityMenu: false } : {}) });
}

export function setAvailabilityMenu(c: StoreCore, on: boolean): void {
  c.set({ availabilityMenu: on, ...(on ? { editingStatus: false, statusEmojiPicker: false } : {}) });
}

/** The picker opens only while the status editor is open. */
export function setStatusEmojiPicker(c: StoreCore, on: boolean): void {
  c.set((s) => ({ statusEmojiPicker: on && s.editingStatus }));
}
