import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { SlackInvitable, SlackPeople } from "@ambrel/protocol";
import { memoryKV, prefKey } from "../session";
import { held, ok, refuse } from "../test/fakeServer";
import { coreOf, harness, type Harness, type HarnessOptions, saved, settle, signedIn, T0, useClock } from "../test/storeHarness";
import { takeNudgeSuggestion } from "./notHereYet";

beforeEach(() => useClock());
afterEach(() => vi.useRealTimers());

const ANN: SlackInvitable = { slackId: "S1", name: "Ann Slack", team: "T1", external: true, invitedAt: null };
const BO: SlackInvitable = { slackId: "S2", name: "Bo Slack", team: "T1", external: false, invitedAt: null };

function people(invitable: SlackInvitable[], more: Partial<SlackPeople> = {}): SlackPeople {
  return { connected: true, teams: [], syncing: false, onKestrune: [], invitable, ...more };
}

/** Signed in with Slack connect offered and the rows already loaded. */
async function withRows(options: HarnessOptions = {}): Promise<Harness> {
  const h = await signedIn({ desktopPointer: false, ...options });
  coreOf(h.store).set({ providers: { email: true, providers: [], slackConnect: true } });
  h.server.on("GET /v1/slack/people", ok(people([ANN, BO])));
  await h.store.loadNotHereYet(true);
  return h;
}

const rows = (h: Harness) => h.derived.notHereYet.map((i) => i.id);
const nudges = (h: Harness) => h.server.calls("POST /v1/nudges/slack").map((r) => r.body);

describe("loading the rows", () => {
  it("only when the server offers Slack connect, at most every 30 minutes unless forced", async () => {
    const h = await signedIn();
    h.server.on("GET /v1/slack/people", ok(people([ANN])));
    await h.store.loadNotHereYet();
    expect(h.server.calls("GET /v1/slack/people")).toHaveLength(0);
    coreOf(h.store).set({ providers: { email: true, providers: [], slackConnect: true } });
    void h.store.loadNotHereYet();
    void h.store.loadNotHereYet();
    await settle();
    expect(h.server.calls("GET /v1/slack/people")).toHaveLength(1);
    expect(rows(h)).toEqual(["slack:S1"]);
    vi.advanceTimersByTime(1_799_999);
    h.store.openList();
    await settle();
    expect(h.server.calls("GET /v1/slack/people")).toHaveLength(1);
    vi.advanceTimersByTime(1);
    h.store.collapse();
    h.store.openList();
    await settle();
    await h.store.loadNotHereYet(true);
    expect(h.server.calls("GET /v1/slack/people")).toHaveLength(3);
  });

  it("at the start of a session, once the server has said that it offers Slack", async () => {
    const h = harness({ signedIn: saved() });
    const providers = held();
    h.server.on("GET /v1/auth/providers", providers.handler);
    h.server.on("GET /v1/slack/people", ok(people([ANN])));
    h.store.launch();
    providers.answer(ok({ email: true, providers: [], slackConnect: true }));
    await settle();
    expect(rows(h)).toEqual(["slack:S1"]);
    expect(h.server.calls("GET /v1/slack/people")).toHaveLength(1);
  });

  it.each([
    ["a workspace not connected", ok(people([BO], { connected: false }))],
    ["nobody invitable", ok(people([]))],
    ["a failure", refuse(500, "server_error")],
  ])("keeps the rows it had after %s, and shows nothing", async (_, answer) => {
    const h = await withRows();
    h.server.on("GET /v1/slack/people", answer);
    await h.store.loadNotHereYet(true);
    expect([rows(h), h.state.toast]).toEqual([["slack:S1", "slack:S2"], null]);
  });
});

describe("nudging someone not here yet", () => {
  it("the first press asks for the confirmation and sends nothing; the second sends", async () => {
    const h = await withRows({ layout: "messenger" });
    h.server.on("POST /v1/nudges/slack", ok({ sent: true, remainingToday: 49 }));
    await h.store.nudgeInvitee("slack:S1");
    expect([h.state.nudge.confirming, nudges(h)]).toEqual(["slack:S1", []]);
    await h.store.nudgeInvitee("slack:S1");
    expect(nudges(h)).toEqual([{ slackId: "S1" }]);
    expect([h.state.nudge.confirming, h.state.toast, h.store.slackNudgeConfirmed]).toEqual([null, "Nudged Ann on Slack", true]);
    expect(rows(h)).toEqual(["slack:S2"]);
    expect(h.sounds.played).toContain("nudge");
    await h.store.nudgeInvitee("slack:S2");
    expect(nudges(h)).toHaveLength(2);
  });

  it("the row leaves at once and the mark is stored", async () => {
    const h = await withRows({ kv: memoryKV() });
    h.sessions.setPref("slackNudgeConfirmed", "1");
    h.sessions.setPref("nudgedAt", JSON.stringify({ "slack:OLD": T0 - 31 * 86_400_000, "slack:S9": T0 - 1_000 }));
    const answer = held();
    h.server.on("POST /v1/nudges/slack", answer.handler);
    const nudging = h.store.nudgeInvitee("slack:S1");
    expect(rows(h)).toEqual(["slack:S2"]);
    expect(JSON.parse(h.kv.getItem(prefKey("nudgedAt"))!)).toEqual({ "slack:S9": T0 - 1_000, "slack:S1": T0 });
    answer.answer(ok({ sent: true, remainingToday: 3 }));
    await nudging;
    // On the island the announcement is a moment on the wings.
    expect(h.state.liveMoment).toMatchObject({ who: "You", what: "nudged Ann", accent: "blue", icon: "zap" });
  });

  it.each([
    ["already_invited", ["slack:S2"], "You nudged Ann this month"],
    ["daily_limit", ["slack:S1", "slack:S2"], "That's 50 nudges for today"],
    ["not_in_channel", ["slack:S1", "slack:S2"], "Slack couldn't reach Ann"],
  ])("an answer of %s", async (reason, left, toast) => {
    const h = await withRows({ layout: "messenger" });
    h.sessions.setPref("slackNudgeConfirmed", "1");
    h.server.on("POST /v1/nudges/slack", ok({ sent: false, reason, remainingToday: 0 }));
    await h.store.nudgeInvitee("slack:S1");
    expect([rows(h), h.state.toast]).toEqual([left, toast]);
  });

  it("a failure takes the mark back with the server's sentence", async () => {
    const h = await withRows();
    h.sessions.setPref("slackNudgeConfirmed", "1");
    h.server.on("POST /v1/nudges/slack", refuse(502, "slack_error"));
    await h.store.nudgeInvitee("slack:S1");
    expect([rows(h), h.state.toast]).toEqual([["slack:S1", "slack:S2"], "Slack didn't answer. Try again."]);
  });

  it("someone not among the rows is not nudged, and cancelling closes the confirmation", async () => {
    const h = await withRows();
    await h.store.nudgeInvitee("slack:NOPE");
    expect(h.state.nudge.confirming).toBeNull();
    await h.store.nudgeInvitee("slack:S2");
    h.store.cancelNudge();
    expect([h.state.nudge.confirming, nudges(h)]).toEqual([null, []]);
  });
});

describe("the daily suggestion", () => {
  it("is the first row, once per local day, only while the island rests, peeks or shows a moment", async () => {
    const h = await withRows();
    const c = coreOf(h.store);
    h.store.openList();
    expect(takeNudgeSuggestion(c)).toBeNull();
    h.store.collapse();
    expect(takeNudgeSuggestion(c)?.id).toBe("slack:S1");
    expect(takeNudgeSuggestion(c)).toBeNull();
    vi.advanceTimersByTime(86_400_000);
    expect(takeNudgeSuggestion(c)?.id).toBe("slack:S1");
  });
});
