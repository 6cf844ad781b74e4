// The store's state record and its small types, the derived values, and what the store needs from outside.

import type {
  BlockList,
  Delivered,
  FriendRequest,
  KeyRequest,
  MatrixCredentials,
  Me,
  Nudger,
  ProvidersResponse,
  ServerMsg,
  SlackInvitable,
  SlackPeople,
  SlackTeam,
  Status,
} from "@ambrel/protocol";
import type { Api } from "../api";
import type { PendingStore } from "../accounts";
import type { BoardState } from "../boards";
import type { DesktopBridge, ExtensionLink, TrackerFeed } from "../desktop";
import type { BucketMap, Entry, Glow, Rival } from "../game";
import type { Interest, LiveState, ReportMsg } from "../live";
import type { Invitee, NudgedAt } from "../nudges";
import type { TabPresence } from "../presence";
import type { Recording } from "../recorder";
import type { SessionStore } from "../session";
import type { SoundPlayer } from "../sounds";
import type { ChatEvents, ChatImage, ChatMessage, ChatVoice } from "../chat";
import type { IncomingReaction } from "../reactions";
import type { AskerStore } from "../cryptoStore";
import type { E2eeState } from "../e2ee";

/** A friend as the store keeps them. */
export interface Friend {
  id: string;
  displayName: string;
  matrixUserId: string;
  /** The friendship's direct Matrix room; null until the server has one. */
  roomId: string | null;
  /** "" for none. */
  statusMessage: string;
  /** One emoji by their name, or "". */
  statusEmoji: string;
  /** They set themselves Away. */
  away: boolean;
  /** They set themselves Quiet: no alerts here about them burning or passing you. */
  quiet: boolean;
  status: Status;
  buckets: BucketMap;
  /** How far their apps have your messages (ms); absent until they have said. */
  delivered?: number;
}

/** What the island or the window shows: the island's own modes, then the window modes. */
export type Mode = "rest" | "peek" | "live" | "message" | "list" | "chat" | "onboarding" | "settings" | "board" | "extension";

/** "island": the notch; "messenger": a browser tab's full window; "tray": the shell's taskbar window. */
export type Layout = "island" | "messenger" | "tray";

export type Accent = "hot" | "gold" | "blue" | "green";

/** This device's own ask for the encryption keys. */
export type Handoff = "idle" | "asking" | "declined" | "opening";

/** What friends see of you. */
export type Availability = "available" | "quiet" | "away" | "invisible";

/** The island's tutorial after the race cards. */
export type RaceLesson = { kind: "hover"; done: boolean } | { kind: "glow"; index: number } | { kind: "click" };

/** Where the race cards lead. */
export type RaceNext = { step: "inviter"; friendId: string } | { step: "friends" };

export interface VoiceRecording {
  friendId: string;
  /** "chat": the chat's microphone button; "alert": the voice-reply shortcut on a message alert. */
  via: "chat" | "alert";
}

/** What the island's wings show for a few seconds. */
export interface LiveMoment {
  /** From the store's moment sequence; a timer only ends the moment with its own id. */
  id: number;
  who: string;
  what: string;
  /** "grey" only for hints and lesson prompts. */
  accent: Accent | "grey";
  icon: "flame" | "crown" | "zap" | "pointer" | "online";
  /** The right wing opens this friend's chat. */
  friendId?: string;
  /** The right wing nudges this person who is not on the service yet. */
  inviteeId?: string;
  /** A one-time hint or lesson prompt rather than news: hovering it opens the peek. */
  hint?: true;
}

/** The onboarding screen. */
export type SignInStep =
  | { step: "email" }
  | { step: "guess"; code: string; inviter: string; nudgers: string[] }
  | { step: "code"; email: string }
  | { step: "name"; email: string; code: string }
  | { step: "friends" }
  | { step: "inviter"; friendId: string }
  | { step: "race"; page: number; next: RaceNext }
  | { step: "extension"; next: RaceNext | null }
  | { step: "slack" }
  | { step: "recovery" }
  | { step: "recovery-enter" };

/** An invite or nudge link that was opened. */
export interface PendingInvite {
  code: string;
  /** The inviter's display name; null until the server has said. */
  inviter: string | null;
  /** For a nudge link: everyone who nudged you, its sender first. */
  nudgers?: string[];
  /** Reading the link failed. */
  error?: string;
}

export interface NudgeState {
  invitable: SlackInvitable[];
  /** The invitee whose first Slack nudge waits for its one-time confirmation. */
  confirming: string | null;
  nudgedAt: NudgedAt;
}

export interface SlackState {
  people: SlackPeople | null;
  loading: boolean;
  /** Slack ids ticked for Invite. */
  selected: string[];
  remainingToday: number | null;
  busy: boolean;
  /** Slack dropped the token: show Reconnect. */
  reconnect: boolean;
  note: string | null;
  teams: SlackTeam[] | null;
}

export interface SettingsState {
  blocks: BlockList["blocks"] | null;
  /** The second step of account deletion shows. */
  confirmDelete: boolean;
  busy: boolean;
}

/** Your own status and score. */
export interface SelfState {
  status: Status;
  buckets: BucketMap;
}

/** The whole application state, replaced on every change. */
export interface State {
  phase: "launching" | "signIn" | "ready";
  signIn: SignInStep;
  signInError: string | null;
  /** A sign-in request is in flight. */
  busy: boolean;
  me: Me | null;
  /** Null while this device does not know your status and score. */
  self: SelfState | null;
  friends: Readonly<Record<string, Friend>>;
  /** Incoming friend requests, newest first. */
  requests: FriendRequest[];
  live: LiveState["kind"];
  /** The chat service's sync is running. */
  chatReady: boolean;
  crypto: { ok: boolean; reason?: string } | null;
  /** Per room, oldest first. */
  messages: Readonly<Record<string, ChatMessage[]>>;
  unread: Readonly<Record<string, number>>;
  typing: Readonly<Record<string, boolean>>;
  /** Absent until the chat service has said. */
  hasMore: Readonly<Record<string, boolean>>;
  mode: Mode;
  liveMoment: LiveMoment | null;
  raceLesson: RaceLesson | null;
  bannerRoom: string | null;
  /** Set when the banner is for a friend's tapback on one of your messages. */
  bannerReaction: IncomingReaction | null;
  recording: VoiceRecording | null;
  chatFriendId: string | null;
  /** Each flare adds one to n; the island plays its flare keyed on n. */
  flare: { n: number; accent: Accent };
  /** Each nudge adds one; the views alternate two shakes by its parity. */
  shake: number;
  /** The time every derived score is computed at. */
  now: number;
  toast: string | null;
  editingStatus: boolean;
  statusEmojiPicker: boolean;
  availabilityMenu: boolean;
  invite: PendingInvite | null;
  /** A browser tab is in view; in the tray layout the window is open. */
  visible: boolean;
  /** In the tray layout the open window is in front of other programs; always true elsewhere. */
  front: boolean;
  layout: Layout;
  /** The buddy list's height from its grip, or null to fit its content. */
  listHeight: number | null;
  providers: ProvidersResponse | null;
  slack: SlackState;
  settings: SettingsState;
  board: BoardState;
  soundOn: boolean;
  showOffline: boolean;
  /** The browser extension feeds this tab. */
  extensionConnected: boolean;
  /** ... and the desktop program on this computer counts new replies itself. */
  extensionViaApp: boolean;
  /** ... and the extension holds a session of its own. */
  extensionOwn: boolean;
  e2ee: E2eeState;
  encrypted: Readonly<Record<string, boolean>>;
  recovery: { busy: boolean; error: string | null };
  /** Your other devices asking for your keys. */
  keyAsks: KeyRequest[];
  handoff: Handoff;
  nudge: NudgeState;
  /** Everyone whose nudge brought you here. */
  nudgedBy: Nudger[];
  /** The island's one-time hints still to show. */
  hints: { hover: boolean; click: boolean };
}

/** The values computed once per state record. */
export interface Derived {
  myScore: number;
  selfKnown: boolean;
  meBurning: boolean;
  /** Your rate while burning, else 0. */
  myRate: number;
  board: Entry[];
  /** Your 1-based place on `board`; null while `self` is null. */
  myRank: number | null;
  totalUnread: number;
  /** The friend with unread messages whose newest message is the newest. */
  unreadFriend: Friend | null;
  glow: Glow | null;
  /** What glows under the island. */
  notchGlow: Glow | null;
  rival: Rival | null;
  /** Friends with a score, in board order. */
  ranked: Friend[];
  /** Everyone else shown, under "No activity today". */
  unranked: Friend[];
  hiddenOffline: number;
  offlineCount: number;
  notHereYet: Invitee[];
  scoreOf(friend: Friend): number;
  rankOf(id: string): number | null;
  unreadOf(friend: Friend): number;
}

/** The live channel as the store uses it. */
export interface LiveLike {
  onMessage: (frame: ServerMsg) => void;
  onState: (state: LiveState) => void;
  readonly connected: boolean;
  start(): void;
  stop(): void;
  /** Reconnects now instead of waiting out the backoff. */
  kick(): void;
  setInterest(level: Interest): void;
  /** Only on a channel built as a reporter. */
  report(frame: ReportMsg): void;
  /** Only on a viewer channel. */
  presence(state: TabPresence): void;
  delivered?(points: Delivered[]): void;
}

/** The chat service as the store uses it; every asynchronous failure carries one plain sentence. */
export interface ChatLike {
  start(credentials: MatrixCredentials): Promise<void>;
  stop(): void;
  /** Stops and deletes this device's local Matrix stores. */
  wipe?(): Promise<void>;
  enterRecoveryKey?(key: string): Promise<{ total: number; imported: number }>;
  heldRecoveryKey?(): string | null;
  watch(roomIds: ReadonlyArray<string | null | undefined>): void;
  poke(roomIds: readonly string[]): void;
  send(roomId: string, text: string, replyTo?: string): Promise<void>;
  sendImage?(roomId: string, picture: Blob, info: { name: string; w?: number; h?: number }, replyTo?: string): Promise<void>;
  sendVoice?(roomId: string, recording: Recording): Promise<void>;
  nudge(roomId: string): Promise<void>;
  react?(roomId: string, messageId: string, key: string): Promise<void>;
  edit?(roomId: string, messageId: string, text: string): Promise<void>;
  deleteMessage?(roomId: string, messageId: string): Promise<void>;
  resend(roomId: string, messageId: string): Promise<void>;
  imageUrl?(image: ChatImage): Promise<string>;
  voiceUrl?(voice: ChatVoice): Promise<string>;
  setTyping(roomId: string, typing: boolean): void;
  markRead(roomId: string): void;
  /** Completes with whether still earlier messages exist. */
  loadMore(roomId: string): Promise<boolean>;
  canLoadMore(roomId: string): boolean;
}

/** The microphone. */
export interface RecorderLike {
  /** The newest level, 0 to 1. */
  readonly level: number;
  /** Ms since recording started. */
  readonly elapsed: number;
  start(): Promise<void>;
  stop(): Promise<Recording | null>;
  cancel(): void;
}

/** A browser extension's feed may also offer the extension's link operations. */
export type ExtensionTracker = TrackerFeed & Partial<ExtensionLink>;

/** Everything the store needs from outside. */
export interface Deps {
  api: Api;
  sessions: SessionStore;
  /** The shell's bridge; present only inside the desktop shell, whose tracker then reports your status. */
  desktop?: DesktopBridge | null;
  /** In a browser tab, the browser extension's feed. */
  tracker?: ExtensionTracker | null;
  /** Whether this browser can add the extension. */
  offerExtension?: boolean;
  makeLive: (api: Api, options: { reporter: boolean }) => LiveLike;
  makeChat: (events: ChatEvents) => ChatLike;
  /** This device's asking key pairs (the page's `AskerStore`). */
  askers?: Pick<AskerStore, "load" | "save" | "clear">;
  copy?: (text: string) => Promise<void>;
  /** The clock in ms. */
  now?: () => number;
  pending?: PendingStore;
  /** Leaves the page for a provider. */
  navigate?: (url: string) => void;
  /** This page's origin, which the server returns to. */
  origin?: string;
  sounds?: SoundPlayer & { enabled?: boolean };
  save?: (data: Blob, name: string) => void;
  /** Whether the island's one-time hints apply. */
  desktopPointer?: boolean;
  layout?: Layout;
  /** Takes a callback for the recording limit. */
  makeRecorder?: (onLimit: () => void) => RecorderLike | null;
}
