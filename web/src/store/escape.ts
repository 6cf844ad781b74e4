// Escape, on the island and in the messenger window: the status menu closes, else the open pane; the island
// folds whatever else is open.

import type { StoreCore } from "./core";
import { closeExtension } from "./extensionOffer";
import { closeBoard } from "./leaderboard";
import { backToList, collapse } from "./modes";
import { setAvailabilityMenu } from "./profile";
import { closeSettings } from "./settings";

/** Where the page shows: the island, or the messenger window. */
export type Surface = "island" | "messenger";

export function pressEscape(c: StoreCore, surface: Surface): void {
  const s = c.state;
  // The status field takes its own Escape.
  if (s.editingStatus) return;
  if (s.availabilityMenu) return setAvailabilityMenu(c, false);
  if (s.mode === "chat") return backToList(c);
  if (s.mode === "settings") return closeSettings(c);
  if (s.mode === "board") return closeBoard(c);
  if (surface === "messenger") {
    if (s.mode === "extension") closeExtension(c);
    return;
  }
  collapse(c);
}
