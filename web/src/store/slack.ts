// Slack friends: connecting a workspace, the people found there, friend requests, invites and disconnecting.

import { friendRecord, type SlackFriendStatus, type SlackPeople } from "@ambrel/protocol";
import type { Route } from "../accounts";
import { ApiError, checked } from "../api";
import { landed, type StoreCore } from "./core";
import { errorText } from "./helpers";
import { setMode, upsert } from "./operations";
import { leaveFor, pageOrigin, viaBrowser } from "./signIn";
import { emptySlack } from "./state";
import type { SlackState } from "./types";

/** While the server still reads a large workspace, the people step asks again this often. */
const SLACK_POLL_MS = 2_500;
/** At most this many people per add and per invite. */
const SLACK_BATCH = 50;

function setSlack(c: StoreCore, patch: Partial<SlackState>): void {
  c.set((s) => ({ slack: { ...s.slack, ...patch } }));
}

/** Loading, adding and inviting fail alike; a dropped Slack token offers to reconnect. */
function slackFailed(c: StoreCore, error: unknown): void {
  const code = error instanceof ApiError ? error.code : null;
  const gone = code === "slack_reconnect" || code === "slack_not_connected";
  c.set((s) => ({
    slack: {
      ...s.slack,
      loading: false,
      busy: false,
      reconnect: code === "slack_reconnect",
      people: gone ? null : s.slack.people,
      note: errorText(error),
    },
  }));
}

/** Leaves for Slack's consent page; inside the shell the default browser opens it and the island stays. */
export async function connectSlack(c: StoreCore): Promise<void> {
  if (c.state.phase !== "ready") return;
  const inSession = c.guard();
  setSlack(c, { busy: true, note: null });
  try {
    const external = viaBrowser(c);
    const { url } = await c.deps.api.slackConnectStart(pageOrigin(c), external);
    if (!inSession()) return;
    c.deps.pending?.markSlack();
    leaveFor(c, url);
    if (external) setSlack(c, { busy: false });
  } catch (error) {
    if (inSession()) setSlack(c, { busy: false, note: errorText(error) });
  }
}

/** The return from Slack; a token that this page did not ask for is ignored. */
export async function finishSlackConnect(c: StoreCore, route: Extract<Route, { kind: "slack" }>): Promise<void> {
  const asked = c.deps.pending?.takeSlack() ?? false;
  if (route.error !== null) {
    // "access_denied": the person cancelled.
    if (route.error !== "access_denied") c.showToast("Slack didn't connect. Try again.");
    return;
  }
  if (!route.token || !asked) return;
  const inSession = c.guard();
  try {
    const { team } = await c.deps.api.slackConnectFinish(route.token);
    if (!inSession()) return;
    c.showToast("Connected " + team.name);
    openSlack(c);
  } catch (error) {
    if (inSession()) c.showToast(errorText(error));
  }
}

/** The Slack step, from the buddy list, onboarding or Settings. */
export function openSlack(c: StoreCore): void {
  c.timers.cancel("leave");
  c.set((s) => ({ signIn: { step: "slack" }, editingStatus: false, slack: { ...s.slack, note: null } }));
  setMode(c, "onboarding");
  void loadSlackPeople(c, false);
}

export function backFromSlack(c: StoreCore): void {
  c.session.timers.cancel("slackPoll");
  c.set({ signIn: { step: "friends" } });
}

/** The first load or a refresh ticks everyone at another company not yet invited; later loads keep your ticks. */
function ticksFor(people: SlackPeople, selected: readonly string[], fresh: boolean): string[] {
  const open = people.invitable.filter((p) => !p.invitedAt);
  if (fresh) return open.filter((p) => p.external).map((p) => p.slackId);
  const still = new Set(open.map((p) => p.slackId));
  return selected.filter((id) => still.has(id));
}

/** Fetches the people; while the server is still reading the workspace and the step shows, asks again. */
export async function loadSlackPeople(c: StoreCore, refresh: boolean): Promise<void> {
  c.session.timers.cancel("slackPoll");
  const first = c.state.slack.people === null;
  const inSession = c.guard();
  setSlack(c, { loading: true });
  let people: SlackPeople;
  try {
    people = await c.deps.api.slackPeople(refresh);
  } catch (error) {
    if (inSession()) slackFailed(c, error);
    return;
  }
  if (!inSession()) return;
  c.set((s) => ({
    slack: {
      ...s.slack,
      people,
      selected: ticksFor(people, s.slack.selected, first || refresh),
      loading: false,
      reconnect: false,
    },
    nudge: people.syncing ? s.nudge : { ...s.nudge, invitable: people.invitable },
  }));
  if (people.syncing && showsSlackStep(c)) {
    c.session.timers.start("slackPoll", SLACK_POLL_MS, () => {
      // Left the step meanwhile (the list, Settings, a recovery step): nobody waits for the people.
      if (showsSlackStep(c)) void loadSlackPeople(c, false);
    });
  }
}

function showsSlackStep(c: StoreCore): boolean {
  return c.state.mode === "onboarding" && c.state.signIn.step === "slack";
}

function withStatuses(people: SlackPeople | null, statuses: ReadonlyMap<string, SlackFriendStatus>): SlackPeople | null {
  if (people === null || statuses.size === 0) return people;
  return {
    ...people,
    onKestrune: people.onKestrune.map((p) => {
      const status = statuses.get(p.userId);
      return status === undefined ? p : { ...p, status };
    }),
  };
}

/** Friend requests to people already on the service, at most 50 at a time. */
export async function slackAdd(c: StoreCore, userIds: readonly string[]): Promise<void> {
  if (userIds.length === 0) return;
  const inSession = c.guard();
  setSlack(c, { busy: true, note: null });
  try {
    const { results } = await c.deps.api.slackAdd(userIds.slice(0, SLACK_BATCH));
    if (!inSession()) return;
    const landed = new Map<string, SlackFriendStatus>();
    let failed = 0;
    for (const { userId, status } of results) {
      if (status === "requested" || status === "friends") landed.set(userId, status);
      else failed++;
    }
    c.set((s) => ({
      slack: {
        ...s.slack,
        people: withStatuses(s.slack.people, landed),
        note: failed > 0 ? `${failed} couldn't be added right now.` : null,
        busy: false,
      },
    }));
  } catch (error) {
    if (inSession()) slackFailed(c, error);
  }
}

/** Everyone on the service you have no friendship or request with yet. */
export function slackAddAll(c: StoreCore): Promise<void> {
  const people = c.state.slack.people?.onKestrune ?? [];
  return slackAdd(
    c,
    people.filter((p) => p.status === "none").map((p) => p.userId),
  );
}

/** Accepts the friend request of someone found in Slack. */
export async function slackAccept(c: StoreCore, userId: string): Promise<void> {
  const inSession = c.guard();
  try {
    const answer = await c.deps.api.acceptRequest(userId);
    const friend = answer && checked(friendRecord, answer, "new friend");
    if (!inSession()) return;
    if (friend) upsert(c, friend);
    c.set((s) => ({
      slack: { ...s.slack, people: withStatuses(s.slack.people, new Map([[userId, "friends"]])) },
      requests: s.requests.filter((r) => r.id !== userId),
    }));
  } catch (error) {
    if (inSession()) c.showToast(errorText(error));
  }
}

export function toggleInvite(c: StoreCore, slackId: string): void {
  const selected = c.state.slack.selected;
  setSlack(c, {
    selected: selected.includes(slackId) ? selected.filter((id) => id !== slackId) : [...selected, slackId],
  });
}

/** "Invited 3 · 2 skipped (daily limit)". */
function inviteNote(sent: number, skipped: ReadonlyArray<{ reason: string }>): string {
  let note = "Invited " + sent;
  if (skipped.length > 0) note += " · " + skipped.length + " skipped";
  if (skipped.some((skip) => skip.reason === "daily_limit")) note += " (daily limit)";
  return note;
}

/** Invites the first 50 ticked people over Slack, with your message when there is one. */
export async function slackInvite(c: StoreCore, text?: string): Promise<void> {
  const ids = c.state.slack.selected.slice(0, SLACK_BATCH);
  if (ids.length === 0) return;
  const inSession = c.guard();
  setSlack(c, { busy: true, note: null });
  try {
    const result = await c.deps.api.slackInvite(ids, text === "" ? undefined : text);
    if (!inSession()) return;
    const sent = new Set(result.sent);
    const invitedAt = new Date(c.now()).toISOString();
    c.set((s) => {
      const people = s.slack.people;
      return {
        slack: {
          ...s.slack,
          people: people && {
            ...people,
            invitable: people.invitable.map((p) => (sent.has(p.slackId) ? { ...p, invitedAt } : p)),
          },
          remainingToday: result.remainingToday,
          selected: s.slack.selected.filter((id) => !sent.has(id)),
          busy: false,
          note: inviteNote(result.sent.length, result.skipped),
        },
      };
    });
    c.play("send");
  } catch (error) {
    if (inSession()) slackFailed(c, error);
  }
}

/** The connected workspaces for Settings; a list fetched before a disconnect landed is dropped. */
export async function loadSlackTeams(c: StoreCore): Promise<void> {
  const seq = c.slackTeamsSeq;
  const inSession = c.guard();
  try {
    const { connected, teams } = await c.deps.api.slackConnection();
    if (c.slackTeamsSeq === seq && inSession()) setSlack(c, { teams: connected ? teams : [] });
  } catch {
    if (inSession() && c.state.slack.teams === null) setSlack(c, { teams: [] });
  }
}

/** Disconnects one workspace, or all of them without an id. */
export async function slackDisconnect(c: StoreCore, team?: string): Promise<void> {
  if (!(await landed(c, () => c.deps.api.slackDisconnect(team)))) return;
  c.slackTeamsSeq++;
  c.set((s) => ({
    slack: { ...emptySlack(), teams: team === undefined ? [] : (s.slack.teams ?? []).filter((t) => t.id !== team) },
  }));
  c.showToast("Slack disconnected");
}
