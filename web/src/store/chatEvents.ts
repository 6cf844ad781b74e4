// What the chat service tells the store: room lists, live arrivals with their alerts, tapbacks, counts, flags.

import type { ChatEvents, ChatMessage, IncomingReaction } from "../chat";
import type { E2eeState } from "../e2ee";
import { Fmt } from "../game";
import { reactedLine } from "../reactions";
import { deliveredPoint } from "../receipts";
import type { StoreCore } from "./core";
import { refreshKeyAsks, resumeAsk, stopAskingForKeys } from "./keys";
import { onIsland } from "./helpers";
import { askAttention, reading } from "./modes";
import { dropBanner, foldBanner } from "./moments";
import { showLive } from "./operations";
import { showRecoveryStep } from "./recovery";
import type { Friend } from "./types";

const NUDGE_MOMENT_MS = 3_400;
const TAPBACK_TOAST_MS = 4_000;

function friendIn(c: StoreCore, roomId: string): Friend | undefined {
  return Object.values(c.state.friends).find((f) => f.roomId === roomId);
}

/** The room's list; a delivery point that moved on is told to the server at once, or after the next hello. */
function onMessages(c: StoreCore, roomId: string, list: ChatMessage[]): void {
  c.set((s) => ({ messages: { ...s.messages, [roomId]: list } }));
  if (reading(c, roomId)) c.session.chat?.markRead(roomId);
  const point = deliveredPoint(list);
  if (point === undefined || point <= (c.session.deliveredPoints.get(roomId) ?? 0)) return;
  c.session.deliveredPoints.set(roomId, point);
  if (c.session.live?.connected) c.session.live.delivered?.([[roomId, point]]);
}

/** A message that arrived live: a nudge always alerts; a message alerts unless you are reading its chat. */
function onIncoming(c: StoreCore, roomId: string, message: ChatMessage): void {
  const friend = friendIn(c, roomId);
  if (friend === undefined) return;
  if (message.kind === "nudge") {
    c.set((s) => ({ shake: s.shake + 1, flare: { n: s.flare.n + 1, accent: "blue" } }));
    c.play("nudged");
    askAttention(c);
    showLive(
      c,
      { who: Fmt.firstName(friend.displayName), what: "nudged you", accent: "blue", icon: "zap", friendId: friend.id },
      NUDGE_MOMENT_MS,
    );
    return;
  }
  if (reading(c, roomId)) return;
  c.play("ding");
  askAttention(c);
  c.session.lastAlert = { roomId, at: c.now() };
  const s = c.state;
  if (s.mode === "message" && s.bannerRoom === roomId && s.bannerReaction === null) {
    // The banner lists what is unread, this message too; it stays longer unless you are answering it.
    if (!c.bannerEngaged && s.recording === null) foldBanner(c, roomId);
    return;
  }
  // A busy island is not interrupted; the message waits as unread. A message takes over a tapback's banner.
  if (onIsland(s.mode) && !(s.mode === "message" && s.bannerReaction === null)) dropBanner(c, roomId, null);
}

/** A friend's tapback on one of your messages: a banner on a free island, else a toast. */
function onReaction(c: StoreCore, roomId: string, reaction: IncomingReaction): void {
  const friend = friendIn(c, roomId);
  if (friend === undefined || reading(c, roomId)) return;
  c.play("tapback");
  const s = c.state;
  const free = s.mode === "rest" || s.mode === "peek" || s.mode === "live" || (s.mode === "message" && s.bannerReaction !== null);
  if (s.layout === "messenger" || (s.layout === "tray" && s.visible) || !free) {
    c.showToast(Fmt.firstName(friend.displayName) + " " + reactedLine(reaction), TAPBACK_TOAST_MS);
  } else {
    dropBanner(c, roomId, reaction);
  }
}

function onUnread(c: StoreCore, roomId: string, count: number): void {
  const n = reading(c, roomId) ? 0 : count;
  const s = c.state;
  const known = s.hasMore[roomId] !== undefined;
  if (s.unread[roomId] === n && known) return;
  const more = known ? {} : { hasMore: { ...s.hasMore, [roomId]: c.session.chat?.canLoadMore(roomId) ?? false } };
  c.set({ unread: { ...s.unread, [roomId]: n }, ...more });
}

/** Each change of this device's encryption state moves the recovery steps and the key hand-off on. */
function onE2ee(c: StoreCore, state: E2eeState): void {
  const was = c.state.e2ee.kind;
  c.set({ e2ee: state });
  const answering = (kind: E2eeState["kind"]) => kind === "ready" || kind === "new-key";
  if (state.kind === "new-key") showRecoveryStep(c, "recovery");
  if (state.kind === "needs-key" && was !== "needs-key") resumeAsk(c);
  if (state.kind === "ready" && was === "needs-key") void stopAskingForKeys(c);
  if (answering(state.kind) && !answering(was)) refreshKeyAsks(c);
}

/**
 * The callbacks for one chat service; `current` says whether that service is still the store's, so that
 * nothing a stopped service reports reaches a later session or the signed-out state. `loggedOut` gets
 * fresh Matrix credentials.
 */
export function chatEvents(c: StoreCore, current: () => boolean, loggedOut: () => void): Required<ChatEvents> {
  const whileCurrent =
    <A extends unknown[]>(run: (...args: A) => void) =>
    (...args: A): void => {
      if (current()) c.act(() => run(...args));
    };
  return {
    batch: (run: () => void) => c.act(run),
    messages: whileCurrent((roomId: string, list: ChatMessage[]) => onMessages(c, roomId, list)),
    incoming: whileCurrent((roomId: string, message: ChatMessage) => onIncoming(c, roomId, message)),
    reaction: whileCurrent((roomId: string, reaction: IncomingReaction) => onReaction(c, roomId, reaction)),
    unread: whileCurrent((roomId: string, count: number) => onUnread(c, roomId, count)),
    typing: whileCurrent((roomId: string, typing: boolean) => c.set((s) => ({ typing: { ...s.typing, [roomId]: typing } }))),
    syncState: whileCurrent((running: boolean) => {
      if (c.state.chatReady !== running) c.set({ chatReady: running });
    }),
    crypto: whileCurrent((ok: boolean, reason?: string) => {
      if (!ok) console.warn("Ambrel: end-to-end encryption unavailable here; unencrypted chats still work.", reason);
      c.set({ crypto: reason === undefined ? { ok } : { ok, reason } });
    }),
    loggedOut: whileCurrent(loggedOut),
    e2ee: whileCurrent((state: E2eeState) => onE2ee(c, state)),
    encrypted: whileCurrent((roomId: string, on: boolean) => c.set((s) => ({ encrypted: { ...s.encrypted, [roomId]: on } }))),
  };
}
