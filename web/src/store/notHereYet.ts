// Not here yet: people from Slack who are not on the service, the once-a-day suggestion, and nudging them.

import { Fmt } from "../game";
import { dayOf, readNudgedAt, type Invitee } from "../nudges";
import type { StoreCore } from "./core";
import { errorText } from "./helpers";
import { showLive } from "./operations";

const SLACK_NUDGE_CONFIRMED = "slackNudgeConfirmed";
const NUDGE_SUGGESTED_DAY = "nudgeSuggestedDay";
const NUDGED_AT = "nudgedAt";
/** The rows are fetched again at most this often unless forced. */
const RELOAD_MS = 1_800_000;

/** Refills the invitable list from Slack; quiet about failures, and one fetch for triggers close together. */
export async function loadNotHereYet(c: StoreCore, force = false): Promise<void> {
  if (c.state.phase !== "ready" || !c.state.providers?.slackConnect) return;
  const now = c.now();
  if (!force && now - c.session.notHereYetLoadedAt < RELOAD_MS) return;
  c.session.notHereYetLoadedAt = now;
  const inSession = c.guard();
  try {
    const people = await c.deps.api.slackPeople(false);
    if (!inSession() || !people.connected || people.invitable.length === 0) return;
    c.set((s) => ({ nudge: { ...s.nudge, invitable: people.invitable } }));
  } catch {
    // The rows stay as they were.
  }
}

/** The first Slack nudge has had its one-time confirmation. */
export function slackNudgeConfirmed(c: StoreCore): boolean {
  return c.deps.sessions.getPref(SLACK_NUDGE_CONFIRMED) === "1";
}

/** Once a local day, while the notch can show it: the first row, to suggest when you start burning. */
export function takeNudgeSuggestion(c: StoreCore): Invitee | null {
  const mode = c.state.mode;
  const first = c.derived.notHereYet[0];
  if ((mode !== "rest" && mode !== "peek" && mode !== "live") || first === undefined) return null;
  const today = String(dayOf(c.now()));
  if (c.deps.sessions.getPref(NUDGE_SUGGESTED_DAY) === today) return null;
  c.deps.sessions.setPref(NUDGE_SUGGESTED_DAY, today);
  return first;
}

/** Marks someone nudged now, or takes the mark back; the stored marks are read fresh each time. */
function markNudged(c: StoreCore, id: string, on: boolean): void {
  const { sessions } = c.deps;
  const now = c.now();
  const nudgedAt = readNudgedAt(sessions.getPref(NUDGED_AT), now);
  if (on) nudgedAt[id] = now;
  else delete nudgedAt[id];
  sessions.setPref(NUDGED_AT, JSON.stringify(nudgedAt));
  c.set((s) => ({ nudge: { ...s.nudge, nudgedAt, confirming: null } }));
}

/** A toast in the messenger or over the buddy list; the wings elsewhere. */
function announce(c: StoreCore, text: string, firstName: string): void {
  if (c.state.layout === "messenger" || c.state.mode === "list") c.showToast(text);
  else showLive(c, { who: "You", what: "nudged " + firstName, accent: "blue", icon: "zap" });
}

/**
 * The ⚡ of a row: the first Slack nudge asks for its one-time confirmation (a second press sends it);
 * the row leaves at once, and comes back when the nudge did not go.
 */
export async function nudgeInvitee(c: StoreCore, inviteeId: string): Promise<void> {
  const invitee = c.derived.notHereYet.find((i) => i.id === inviteeId);
  if (invitee === undefined) return;
  if (!slackNudgeConfirmed(c) && c.state.nudge.confirming !== inviteeId) {
    c.set((s) => ({ nudge: { ...s.nudge, confirming: inviteeId } }));
    return;
  }
  c.deps.sessions.setPref(SLACK_NUDGE_CONFIRMED, "1");
  markNudged(c, inviteeId, true);
  c.play("nudge");
  const first = Fmt.firstName(invitee.name);
  const inSession = c.guard();
  try {
    const result = await c.deps.api.nudgeSlack(invitee.slackId);
    // Nudged within 30 days already: the mark stays.
    const already = !result.sent && result.reason === "already_invited";
    if (!result.sent && !already) markNudged(c, inviteeId, false);
    if (!inSession()) return;
    if (result.sent) announce(c, "Nudged " + first + " on Slack", first);
    else if (already) announce(c, "You nudged " + first + " this month", first);
    else c.showToast(result.reason === "daily_limit" ? "That's 50 nudges for today" : "Slack couldn't reach " + first);
  } catch (error) {
    markNudged(c, inviteeId, false);
    if (inSession()) c.showToast(errorText(error));
  }
}

/** Closes the one-time confirmation. */
export function cancelNudge(c: StoreCore): void {
  c.set((s) => ({ nudge: { ...s.nudge, confirming: null } }));
}
