// The island's geometry: its size and bottom corner radius in every mode, from the state and the viewport.

import { PHONE_WIDTH, type Mode } from "../store";

/** The resting island; its height is also the top band the alert and the list start from. */
export const NOTCH = { width: 200, height: 37 } as const;
/** Width of each wing beside the notch. */
export const WING = 110;
/** One row of the buddy list. */
export const ROW = 44;
export const CHAT_HEIGHT = 540;
/** Tallest buddy-list, sign-in, Settings or leaderboard island. */
export const LIST_MAX = 720;
export { PHONE_WIDTH };
/** The peek's one-time hint line. */
export const PEEK_HINT = 20;
/** The status emoji picker under your row. */
export const STATUS_PICKER = 284;
/** The menu on your presence dot. */
export const AVAILABILITY_MENU = 136;
/** The Show offline line under the list. */
export const OFFLINE_TOGGLE = 36;

/** A section label of the buddy list. */
const LABEL = 28;
/** Space above the first row and below the last block of the list. */
const LIST_TOP = 8;
const LIST_FOOT = 14;
/** The rival bar under the peek's wings. */
const RIVAL_BAR = 8;
/** How far an expanded island stays clear of the viewport's bottom, and the least it is bounded to. */
const BOTTOM_CLEARANCE = 12;
const EXPANDED_MIN_BOUND = 200;
/** The list never fits fewer than this height as its largest bound. */
const LIST_MIN_BOUND = 240;
/** A sheet's drawn bottom radius is at most this. */
const SHEET_RADIUS = 24;

/** What the buddy list holds, as the island's size needs it. */
export interface ListCounts {
  /** Rows in the ranked list and under "No activity today", your own row included. */
  rows: number;
  /** Section labels ("Today" under Requests, "No activity today"). */
  labels: number;
  /** The Show offline line is under the list. */
  toggle?: boolean;
  /** Rows under "Requests". */
  requests: number;
  /** No friends yet: the list is the invite block. */
  noFriends: boolean;
  /** Slack connect is offered: the invite block has a "Find friends on Slack" link. */
  slack?: boolean;
  /** Rows under "Not here yet". */
  invitees?: number;
  statusPicker?: boolean;
  availabilityMenu?: boolean;
}

export interface Viewport {
  width: number;
  height: number;
}

export interface LayoutInput {
  mode: Mode;
  /** The hover duel shows its 3-pixel bar. */
  rivalBar: boolean;
  /** The hover duel shows its one-time hint line. */
  peekHint?: boolean;
  list: ListCounts;
  /** The height the person dragged the list to; null fits the content. */
  listHeight: number | null;
  /** Measured height of the sign-in, Settings or leaderboard content. */
  onboardingHeight: number;
  /** Measured height of the message banner. */
  bannerHeight?: number;
  viewport: Viewport;
}

export interface IslandBox {
  width: number;
  height: number;
  /** The bottom corners' radius. */
  radius: number;
  /** Phone layout: the expanded island spans the viewport's width. */
  sheet: boolean;
}

/** A section of rows under its label, or nothing when it has no rows. */
function section(rows: number): number {
  return rows > 0 ? LABEL + ROW * rows : 0;
}

function inviteBlock(list: ListCounts): number {
  if (!list.noFriends) return ROW;
  return 62 + (list.slack ? 32 : 0);
}

/** The list island's smallest and largest height. */
export function listBounds(list: ListCounts, viewportHeight = Infinity): { min: number; max: number } {
  const h = NOTCH.height;
  const invite = inviteBlock(list);
  let content =
    h +
    LIST_TOP +
    LABEL * list.labels +
    ROW * list.rows +
    (list.toggle ? OFFLINE_TOGGLE : 0) +
    invite +
    LIST_FOOT +
    section(list.requests) +
    section(list.invitees ?? 0);
  // The picker hangs over the list from under your row and gets all its room.
  if (list.statusPicker) content = Math.max(content, h + LIST_TOP + ROW + 7 + STATUS_PICKER + LIST_FOOT);
  // The menu hangs from just under your dot and stays clear of the footer.
  if (list.availabilityMenu) {
    content = Math.max(content, h + LIST_TOP + ROW + 7 - 10 + AVAILABILITY_MENU + 8 + invite + LIST_FOOT);
  }
  const max = Math.min(content, LIST_MAX, Math.max(LIST_MIN_BOUND, viewportHeight - BOTTOM_CLEARANCE));
  if (list.statusPicker || list.availabilityMenu) return { min: max, max };
  return { min: Math.min(max, h + LIST_TOP + 3 * ROW + LIST_FOOT), max };
}

function clamp(value: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, value));
}

/** Width, height and radius of a mode before the viewport bounds it, and whether it is expanded. */
function modeBox(input: LayoutInput): { width: number; height: number; radius: number; expanded: boolean } {
  const band = NOTCH.height;
  const both = NOTCH.width + 2 * WING;
  switch (input.mode) {
    case "rest":
      return { width: NOTCH.width, height: band, radius: 10, expanded: false };
    case "peek": {
      const extra = (input.rivalBar ? RIVAL_BAR : 0) + (input.peekHint ? PEEK_HINT : 0);
      return { width: both, height: band + extra, radius: extra > 0 ? 18 : 16, expanded: false };
    }
    case "live":
      return { width: both, height: band, radius: 16, expanded: false };
    case "message":
      return { width: both + 20, height: Math.max(band + 111, input.bannerHeight ?? 0), radius: 28, expanded: true };
    case "list": {
      const { min, max } = listBounds(input.list, input.viewport.height);
      const height = input.listHeight === null ? max : clamp(input.listHeight, min, max);
      return { width: 400, height, radius: 30, expanded: true };
    }
    case "chat":
      return { width: 420, height: CHAT_HEIGHT, radius: 30, expanded: true };
    case "onboarding":
    case "settings":
    case "extension":
      return { width: 440, height: clamp(input.onboardingHeight, band + 120, LIST_MAX), radius: 30, expanded: true };
    case "board":
      return { width: 400, height: clamp(input.onboardingHeight, band + 160, LIST_MAX), radius: 30, expanded: true };
  }
}

export function islandBox(input: LayoutInput): IslandBox {
  const { width: vw, height: vh } = input.viewport;
  const box = modeBox(input);
  if (input.mode === "rest") return { width: box.width, height: box.height, radius: box.radius, sheet: false };
  if (!box.expanded) return { width: Math.min(box.width, vw), height: box.height, radius: box.radius, sheet: false };
  const height = Math.min(box.height, Math.max(EXPANDED_MIN_BOUND, vh - BOTTOM_CLEARANCE));
  const sheet = vw < PHONE_WIDTH;
  return { width: sheet ? vw : Math.min(box.width, vw), height, radius: box.radius, sheet };
}

/** The bottom corners' radius as drawn: a sheet's is capped. */
export function drawnRadius(box: IslandBox): number {
  return box.sheet ? Math.min(box.radius, SHEET_RADIUS) : box.radius;
}

/** The modes whose island casts the expanded shadow. */
export function isExpandedMode(mode: Mode): boolean {
  return (
    mode === "message" || mode === "list" || mode === "chat" || mode === "onboarding" || mode === "settings" || mode === "board"
  );
}
