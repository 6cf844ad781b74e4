// What the island or window shows: mode changes, panes, the tray window's rules, hover and the right wing.

import type { Invitee } from "../nudges";
import { LEAVE_IGNORE_MS, LIST_LEAVE_MS, PEEK_LEAVE_MS } from "./constants";
import type { StoreCore } from "./core";
import { inWindow, onIsland } from "./helpers";
import { clickedIsland, finishRaceLessons, hintDone, scheduleHoverHint } from "./lessons";
import { loadMore } from "./messaging";
import { loadNotHereYet, nudgeInvitee, slackNudgeConfirmed } from "./notHereYet";
import { home, setMode } from "./operations";
import { tick } from "./standings";
import type { Friend, Mode } from "./types";

/** Fewer loaded messages than this on opening a chat fetch earlier ones. */
const CHAT_FILL = 20;

export function chatFriend(c: StoreCore): Friend | null {
  const id = c.state.chatFriendId;
  return id === null ? null : (c.state.friends[id] ?? null);
}

export function bannerFriend(c: StoreCore): Friend | null {
  const room = c.state.bannerRoom;
  if (room === null) return null;
  return Object.values(c.state.friends).find((f) => f.roomId === room) ?? null;
}

/** Back to the home mode. */
export function collapse(c: StoreCore): void {
  c.timers.cancel("leave");
  const mode = c.state.mode;
  if (mode === home(c) || mode === "rest" || mode === "onboarding") return;
  c.set(mode === "message" ? { editingStatus: false, bannerRoom: null } : { editingStatus: false });
  setMode(c, home(c));
}

export function openList(c: StoreCore): void {
  c.timers.cancel("leave");
  if (c.state.raceLesson) {
    finishRaceLessons(c);
    return;
  }
  if (c.state.phase !== "ready" || c.state.mode === "list") return;
  clickedIsland(c);
  setMode(c, "list");
  void loadNotHereYet(c);
}

/** Marks the open chat read: its count goes to 0 and the chat service sends the receipt. */
function markOpenChatRead(c: StoreCore): void {
  const room = chatFriend(c)?.roomId;
  if (c.state.mode !== "chat" || !room) return;
  c.set((s) => ({ unread: { ...s.unread, [room]: 0 } }));
  c.session.chat?.markRead(room);
}

export function openChat(c: StoreCore, friendId: string): void {
  c.timers.cancel("leave");
  clickedIsland(c);
  c.set({ chatFriendId: friendId, bannerRoom: null });
  setMode(c, "chat");
  const room = c.state.friends[friendId]?.roomId;
  if (!room) return;
  markOpenChatRead(c);
  if ((c.state.messages[room]?.length ?? 0) < CHAT_FILL && c.state.hasMore[room] !== false) {
    void loadMore(c, room);
  }
}

export function backToList(c: StoreCore): void {
  setMode(c, "list");
}

/** The tray window's rule: what the mode becomes when the window opens or closes. */
export function windowModeFor(c: StoreCore, open: boolean): Mode {
  const { mode, phase } = c.state;
  if (!open) return inWindow(mode) ? "rest" : mode;
  if (inWindow(mode)) return mode;
  if (phase === "signIn") return "onboarding";
  if (phase === "launching") return mode;
  const last = c.windowMode;
  if ((last === "chat" && chatFriend(c) === null) || last === "onboarding") return "list";
  return last;
}

/** A browser tab came into view or left it; in the tray layout the window opened or closed. */
export function setVisible(c: StoreCore, visible: boolean): void {
  if (c.state.visible === visible) return;
  const mode = c.state.layout === "tray" ? windowModeFor(c, visible) : c.state.mode;
  const changed = mode !== c.state.mode;
  if (changed) c.modeChangedAt = c.now();
  c.set(changed ? { visible, mode, editingStatus: false } : { visible });
  // Rates come every tick only while someone can see them.
  c.session.live?.setInterest(visible ? "full" : "summary");
  if (!visible) return;
  c.session.live?.kick();
  tick(c);
  markOpenChatRead(c);
  if (c.state.mode === "rest") scheduleHoverHint(c);
}

/** Tray layout: the open window came in front of other programs, or went behind them. */
export function setFront(c: StoreCore, front: boolean): void {
  if (c.state.front === front) return;
  c.set({ front });
  if (front && c.state.visible) markOpenChatRead(c);
}

/** The style changed in the desktop shell. */
export function setLayout(c: StoreCore, layout: StoreCore["state"]["layout"]): void {
  const s = c.state;
  if (s.layout === layout) return;
  c.timers.cancel("leave");
  // A peek has nothing to stand on outside the island.
  const mode = s.layout === "island" && s.mode === "peek" ? "rest" : s.mode;
  if (mode !== s.mode) c.modeChangedAt = c.now();
  c.set({
    layout,
    hints: c.hintsForLayout(layout),
    // The tray's window starts closed; the shell opens it on what was open.
    visible: layout === "tray" ? false : s.visible,
    front: layout === "tray" ? s.front : true,
    mode,
  });
}

/** Notch style: the tray icon was clicked or the program started again. */
export function shellOpen(c: StoreCore): void {
  if (!onIsland(c.state.mode)) collapse(c);
  else if (c.state.phase !== "ready") setMode(c, "onboarding");
  else openList(c);
}

/** The pointer entered or left the island. */
export function hover(c: StoreCore, inside: boolean): void {
  const s = c.state;
  if (s.layout !== "island") return;
  if (inside) {
    c.timers.cancel("leave");
    const onHint = s.mode === "live" && s.liveMoment?.hint === true;
    if ((s.mode === "rest" || onHint) && s.phase === "ready") {
      hintDone(c, "hover");
      const lesson = c.state.raceLesson;
      if (lesson?.kind === "hover" && !lesson.done) c.set({ raceLesson: { kind: "hover", done: true } });
      setMode(c, "peek");
    }
    return;
  }
  const mode = s.mode;
  if (mode !== "peek" && mode !== "list") return;
  if (c.now() - c.modeChangedAt < LEAVE_IGNORE_MS) return;
  c.timers.start("leave", mode === "peek" ? PEEK_LEAVE_MS : LIST_LEAVE_MS, () => {
    if (c.state.mode === mode && !c.state.editingStatus) collapse(c);
  });
}

/** The friend on the right wing: the live moment's, else the rival, else (score unknown here) the leader. */
export function rightWingFriendId(c: StoreCore): string | null {
  const s = c.state;
  if (s.mode === "live") return s.liveMoment?.friendId ?? null;
  const rival = c.derived.rival;
  if (rival?.kind === "waiting") return rival.id;
  if (rival) return rival.entry.id;
  if (s.self === null && Object.keys(s.friends).length > 0) {
    return c.derived.board.find((e) => e.id !== "me")?.id ?? null;
  }
  return null;
}

/** The person not on the service yet whom the live moment's right wing nudges. */
export function rightWingInvitee(c: StoreCore): Invitee | null {
  const s = c.state;
  const id = s.mode === "live" ? s.liveMoment?.inviteeId : undefined;
  if (id === undefined) return null;
  return c.derived.notHereYet.find((i) => i.id === id) ?? null;
}

export function openRightWing(c: StoreCore): void {
  if (c.state.raceLesson) {
    finishRaceLessons(c);
    return;
  }
  const invitee = rightWingInvitee(c);
  if (invitee) {
    if (slackNudgeConfirmed(c)) {
      void nudgeInvitee(c, invitee.id);
    } else {
      c.set((s) => ({ nudge: { ...s.nudge, confirming: invitee.id } }));
      openList(c);
    }
    return;
  }
  const id = rightWingFriendId(c);
  if (id !== null && c.state.friends[id]) openChat(c, id);
  else openList(c);
}

/** The chat of that room is being read right now: no alert for what arrives in it. */
export function reading(c: StoreCore, roomId: string): boolean {
  const s = c.state;
  return s.visible && s.front && s.mode === "chat" && chatFriend(c)?.roomId === roomId;
}

/** Tray layout, window open but behind: the shell flashes the taskbar button. */
export function askAttention(c: StoreCore): void {
  const s = c.state;
  if (s.layout === "tray" && s.visible && !s.front) c.desktop?.attention?.();
}
