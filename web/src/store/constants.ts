// The store's timings, announcement cool-downs, race cards, lesson glows and the voice-reply key label.

import type { Glow } from "../game";
import type { LiveMoment } from "./types";

/** The store's tick: scores decay and waiting buckets go out. */
export const TICK_MS = 30_000;
/** A burst of frames that can move the standings leads to one check this long after the last. */
export const STANDINGS_DELAY_MS = 600;
/** A friend's (or your own) start of burning is announced again only this long after the last stop. */
export const BURN_ALERT_COOLDOWN_MS = 1_800_000;
/** After a hello nobody is announced as coming online for this long: everyone reconnects at once. */
export const ONLINE_QUIET_AFTER_HELLO_MS = 60_000;
export const TOAST_MS = 2_400;
export const LIVE_MOMENT_MS = 4_000;
export const HINT_MOMENT_MS = 6_000;
export const HOVER_HINT_DELAY_MS = 1_200;
export const BANNER_FOLD_MS = 9_000;
export const LESSON_GLOW_MS = 2_600;
export const PEEK_LEAVE_MS = 350;
export const LIST_LEAVE_MS = 700;
/** A pointer leave this soon after a mode change is the island morphing under a still pointer. */
export const LEAVE_IGNORE_MS = 800;
export const RACE_CARDS = 2;
export const EXTENSION_ASKED = "extensionAsked";
/** Long enough after a session begins for an installed extension to say hello first. */
export const EXTENSION_ASK_MS = 2_500;
export const VOICE_REPLY_WINDOW_MS = 30_000;
/** Below this viewport width an expanded island is a full-width sheet. */
export const PHONE_WIDTH = 480;

export type LessonGlow = Pick<LiveMoment, "who" | "what" | "accent" | "icon"> & { glow: Glow };

/** The island's four lesson glows, in order, each with the moment its wings show. */
export const LESSON_GLOWS: readonly LessonGlow[] = [
  { glow: { kind: "burning", pace: 2 }, who: "Red", what: "you're burning", accent: "hot", icon: "flame" },
  { glow: { kind: "first", pace: 3 }, who: "Gold", what: "you're #1", accent: "gold", icon: "crown" },
  { glow: { kind: "ember" }, who: "Faint red", what: "a friend's burning", accent: "hot", icon: "flame" },
  { glow: { kind: "waiting" }, who: "Blue", what: "a message for you", accent: "blue", icon: "zap" },
];

/** "⌃⌥M" on Apple systems (by platform name, else by user agent), else "Ctrl+Alt+M". */
export function voiceKeyLabel(platform: string | undefined, userAgent: string | undefined): string {
  const system = platform || userAgent || "";
  return /Mac|iPhone|iPad/.test(system) ? "⌃⌥M" : "Ctrl+Alt+M";
}

export const VOICE_KEY_LABEL = voiceKeyLabel(globalThis.navigator?.platform, globalThis.navigator?.userAgent);
