// The state the store starts with, the empty values that sign-out restores, and the island's hints.

import { emptyBoard } from "../boards";
import { readNudgedAt } from "../nudges";
import type { SessionStore } from "../session";
import { readListHeight } from "./helpers";
import type { Layout, SettingsState, SlackState, State } from "./types";

export function emptySlack(): SlackState {
  return {
    people: null,
    loading: false,
    selected: [],
    remainingToday: null,
    busy: false,
    reconnect: false,
    note: null,
    teams: null,
  };
}

export function emptySettings(): SettingsState {
  return { blocks: null, confirmDelete: false, busy: false };
}

/** The one-time hints still to show: only in the island, with a fine hovering pointer, and not yet seen. */
export function hintsFor(layout: Layout, pointer: boolean, sessions: SessionStore): State["hints"] {
  if (layout !== "island" || !pointer) return { hover: false, click: false };
  return { hover: !sessions.hintSeen("hover"), click: !sessions.hintSeen("click") };
}

/** The state record a new store holds, with the preferences read from storage. */
export function initialState(layout: Layout, now: number, hints: State["hints"], sessions: SessionStore): State {
  return {
    phase: "launching",
    signIn: { step: "email" },
    signInError: null,
    busy: false,
    me: null,
    self: null,
    friends: {},
    requests: [],
    live: "idle",
    chatReady: false,
    crypto: null,
    messages: {},
    unread: {},
    typing: {},
    hasMore: {},
    mode: "rest",
    liveMoment: null,
    raceLesson: null,
    bannerRoom: null,
    bannerReaction: null,
    recording: null,
    chatFriendId: null,
    flare: { n: 0, accent: "hot" },
    shake: 0,
    now,
    toast: null,
    editingStatus: false,
    statusEmojiPicker: false,
    availabilityMenu: false,
    invite: null,
    visible: layout !== "tray",
    front: true,
    layout,
    listHeight: readListHeight(sessions),
    providers: null,
    slack: emptySlack(),
    settings: emptySettings(),
    board: emptyBoard(),
    soundOn: sessions.getPref("sound") !== "off",
    showOffline: sessions.getPref("offline") === "shown",
    extensionConnected: false,
    extensionViaApp: false,
    extensionOwn: false,
    e2ee: { kind: "checking" },
    encrypted: {},
    recovery: { busy: false, error: null },
    keyAsks: [],
    handoff: "idle",
    nudge: { invitable: [], confirming: null, nudgedAt: readNudgedAt(sessions.getPref("nudgedAt"), now) },
    nudgedBy: [],
    hints,
  };
}
