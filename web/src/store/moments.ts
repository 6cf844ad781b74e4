// The message banners that drop from the island, with their timer, and answering one.

import type { IncomingReaction } from "../reactions";
import { BANNER_FOLD_MS } from "./constants";
import type { StoreCore } from "./core";
import { send } from "./messaging";
import { bannerFriend, collapse, openChat } from "./modes";
import { setMode } from "./operations";

/** Drops the banner for a room: a message (no tapback) or a friend's tapback on one of yours. */
export function dropBanner(c: StoreCore, roomId: string, reaction: IncomingReaction | null): void {
  if (!(c.state.mode === "message" && c.state.bannerRoom === roomId)) c.bannerEngaged = false;
  c.set({ bannerRoom: roomId, bannerReaction: reaction });
  setMode(c, "message");
  foldBanner(c, roomId);
}

/** The banner folds back to rest after 9 s, if it is still that room's. */
export function foldBanner(c: StoreCore, roomId: string): void {
  c.timers.start("banner", BANNER_FOLD_MS, () => {
    if (c.state.mode === "message" && c.state.bannerRoom === roomId) setMode(c, "rest");
  });
}

/** You started answering: the banner stays until answered, dismissed or collapsed. */
export function engageBanner(c: StoreCore): void {
  c.bannerEngaged = true;
  c.timers.cancel("banner");
}

export function dismissBanner(c: StoreCore): void {
  c.set({ bannerRoom: null });
  collapse(c);
}

export async function replyFromBanner(c: StoreCore, text: string): Promise<void> {
  const friend = bannerFriend(c);
  if (friend === null) return;
  c.timers.cancel("banner");
  if (c.state.layout === "tray") {
    // The chat lives in the closed window, so the reply just goes.
    c.set({ bannerRoom: null });
    setMode(c, "rest");
  } else {
    openChat(c, friend.id);
  }
  await send(c, text, friend.id);
}
