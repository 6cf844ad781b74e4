// The store module's small pure functions: window modes, invite offers, availability, device labels, texts.

import type { Me } from "@ambrel/protocol";
import { Fmt } from "../game";
import { nameList } from "../nudges";
import type { SessionStore } from "../session";
import { PHONE_WIDTH } from "./constants";
import type { Availability, Mode, PendingInvite, State } from "./types";

const WINDOW_MODES: ReadonlySet<Mode> = new Set(["list", "chat", "onboarding", "settings", "board", "extension"]);

/** The modes a window holds, as opposed to the island's own. */
export function inWindow(mode: Mode): boolean {
  return WINDOW_MODES.has(mode);
}

const ISLAND_MODES: ReadonlySet<Mode> = new Set(["rest", "peek", "live", "message"]);

/** The island's own modes: resting, peeking, a live moment or a banner. */
export function onIsland(mode: Mode): boolean {
  return ISLAND_MODES.has(mode);
}

/** The invite that waits in the buddy list for Accept or Not now. */
export function inviteOffer(s: State): PendingInvite | null {
  const invite = s.invite;
  if (s.phase !== "ready" || invite === null || invite.error !== undefined) return null;
  return invite.inviter ? invite : null;
}

/** Who an offered invite is from: every nudger's first name for a nudge link with several, else the inviter. */
export function inviteOfferName(invite: PendingInvite): string {
  if (invite.nudgers && invite.nudgers.length > 1) return nameList(invite.nudgers.map(Fmt.firstName));
  return invite.inviter ?? "";
}

export function availabilityOf(me: Me | null | undefined): Availability {
  if (me?.invisible) return "invisible";
  if (me?.away) return "away";
  if (me?.quiet) return "quiet";
  return "available";
}

const NAMED_DEVICE = /^(?:Ambrel Web \(|Ambrel for Mac \()([\s\S]+)\)$/;

/** How a device asking for your keys is named in an Allow prompt. */
export function deviceLabel(name: string): string {
  const named = NAMED_DEVICE.exec(name);
  if (named) return named[1];
  if (name === "Ambrel for Windows") return "Windows";
  const trimmed = name.trim();
  return trimmed === "" || trimmed === "Ambrel" ? "A new device" : trimmed;
}

/** Whether the island's one-time hints apply: a fine hovering pointer, and outside the shell a wide window. */
export function desktopPointer(shell: boolean): boolean {
  try {
    const page = globalThis.window;
    if (page === undefined || !page.matchMedia("(hover: hover) and (pointer: fine)").matches) return false;
    return shell || page.innerWidth >= PHONE_WIDTH;
  } catch {
    return false;
  }
}

/** The stored buddy-list height: a finite number above 0, else null. */
export function readListHeight(sessions: SessionStore): number | null {
  const height = Number(sessions.getPref("listHeight"));
  return Number.isFinite(height) && height > 0 ? height : null;
}

const OBJECT_URL_LIFETIME_MS = 10_000;

/** A download in the browser of data under a file name. */
export function saveBlob(data: Blob, name: string): void {
  const url = URL.createObjectURL(data);
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), OBJECT_URL_LIFETIME_MS);
}

/** A failure's message (a server failure's one plain sentence), or any other value as text. */
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "object" && error !== null && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return String(error);
}

const graphemes = new Intl.Segmenter(undefined, { granularity: "grapheme" });

/**
 * The text cut to at most `max` UTF-16 code units, never inside a character: a cut that would split a
 * surrogate pair or a grapheme (an emoji with its modifiers, a letter with its accents) ends before it.
 */
export function cutText(text: string, max: number): string {
  if (text.length <= max) return text;
  let end = 0;
  for (const { segment } of graphemes.segment(text)) {
    if (end + segment.length > max) break;
    end += segment.length;
  }
  return text.slice(0, end);
}
