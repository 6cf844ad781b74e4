// Slack friends and Not here yet as the other groups reach them: the Slack return, the rows and nudges.

import type { Route } from "../accounts";
import type { Invitee } from "../nudges";
import type { StoreCore } from "./core";

const SLACK_NUDGE_CONFIRMED = "slackNudgeConfirmed";

/** The return from connecting Slack; it comes with the Slack group. */
export async function finishSlackConnect(_c: StoreCore, _route: Extract<Route, { kind: "slack" }>): Promise<void> {}

/** Refills the Not here yet rows; it comes with the Slack group. */
export async function loadNotHereYet(_c: StoreCore): Promise<void> {}

/** The once-a-day nudge suggestion when you start burning; it comes with the Slack group. */
export function takeNudgeSuggestion(_c: StoreCore): Invitee | null {
  return null;
}

/** Nudges someone who is not on the service yet; it comes with the Slack group. */
export async function nudgeInvitee(_c: StoreCore, _inviteeId: string): Promise<void> {}

/** The first Slack nudge has had its one-time confirmation. */
export function slackNudgeConfirmed(c: StoreCore): boolean {
  return c.deps.sessions.getPref(SLACK_NUDGE_CONFIRMED) === "1";
}
