// Ann's chat mounted on the harness page, for the browser tests of the chat pane.

import type { Page } from "playwright-core";
import { mount, settle } from "./browser";

export const ROOM = "!room-ann";

export interface ChatOptions {
  /** More history waits on the homeserver. */
  hasMore?: boolean;
  ready?: boolean;
  /** The island form instead of the messenger's pane. */
  island?: boolean;
  /** The box the pane is laid out in. */
  height?: number;
}

/** Ann's chat open with `count` messages, the newest last; every third one is yours. */
export async function openChat(page: Page, count: number, options: ChatOptions = {}): Promise<Page> {
  const { hasMore = false, ready = true, island = false, height } = options;
  await mount(page, { view: "ChatView", props: { pane: !island, ...(height === undefined ? {} : { height }) } });
  await page.evaluate(
    ([room, n, more, isReady]) => {
      const h = window.harness;
      h.h.live.hello({ friends: [h.fixtures.friendLive("ann", { displayName: "Ann Lee" })] });
      h.set({ chatReady: isReady, hasMore: { [room]: more } });
      const now = Date.now();
      const list = Array.from({ length: n }, (_, i) => ({
        id: `m${i}`,
        kind: "text" as const,
        text: `message ${i}`,
        own: i % 3 === 0,
        ts: now - (n - i) * 1000,
        pending: false,
        failed: false,
        eventId: `$e${i}`,
      }));
      h.h.chat.events.messages(room, list);
      h.store.openChat("ann");
    },
    [ROOM, count, hasMore, ready] as const,
  );
  await settle(page);
  return page;
}
