import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { SlackInvitable, SlackMember, SlackPeople } from "@ambrel/protocol";
import { FakeBridge } from "../test/fakeBridge";
import { held, ok, refuse } from "../test/fakeServer";
import { coreOf, friendLive, type Harness, settle, signedIn, T0, useClock } from "../test/storeHarness";

beforeEach(() => useClock());
afterEach(() => vi.useRealTimers());

function member(userId: string, status: SlackMember["status"] = "none"): SlackMember {
  return { userId, displayName: userId + " Person", slackName: userId, team: "T1", status };
}

function invitable(slackId: string, external = false, invitedAt: string | null = null): SlackInvitable {
  return { slackId, name: "Person " + slackId, team: "T1", external, invitedAt };
}

function people(more: Partial<SlackPeople> = {}): SlackPeople {
  return { connected: true, teams: [{ id: "T1", name: "Acme" }], syncing: false, onKestrune: [], invitable: [], ...more };
}

const peopleCalls = (h: Harness) => h.server.calls("GET /v1/slack/people").map((r) => r.query);

describe("connecting Slack", () => {
  it("marks the connection pending and leaves the page for Slack's address", async () => {
    const h = await signedIn({ layout: "messenger" });
    h.server.on("GET /v1/slack/connect/start", ok({ url: "https://slack.test/oauth?x=1" }));
    await h.store.connectSlack();
    expect(h.server.calls("GET /v1/slack/connect/start")[0].query).toBe("?client=web&origin=https%3A%2F%2Fapp.test");
    expect(h.navigated).toEqual(["https://slack.test/oauth?x=1"]);
    expect(h.state.slack.busy).toBe(true);
    expect(coreOf(h.store).deps.pending?.takeSlack()).toBe(true);
  });

  it("inside the shell, Slack opens in the browser and the island is free again at once", async () => {
    const h = await signedIn({ desktop: new FakeBridge() });
    h.server.on("GET /v1/slack/connect/start", ok({ url: "https://slack.test/oauth" }));
    await h.store.connectSlack();
    expect(h.server.calls("GET /v1/slack/connect/start")[0].query).toBe("?client=mac");
    expect(h.state.slack.busy).toBe(false);
  });

  it("a failure is the note", async () => {
    const h = await signedIn();
    h.server.on("GET /v1/slack/connect/start", refuse(503, "slack_disabled"));
    await h.store.connectSlack();
    expect([h.state.slack.busy, h.state.slack.note]).toEqual([false, "Slack isn't set up on this server."]);
  });
});

describe("the return from Slack", () => {
  it.each([
    ["a cancel says nothing", { token: null, error: "access_denied" }, true, null],
    ["another error", { token: null, error: "invalid_scope" }, true, "Slack didn't connect. Try again."],
    ["a token this page did not ask for is ignored", { token: "tok", error: null }, false, null],
  ])("%s", async (_, route, pending, toast) => {
    const h = await signedIn();
    if (pending) coreOf(h.store).deps.pending?.markSlack();
    await h.store.finishSlackConnect({ kind: "slack", team: null, ...route });
    expect(h.state.toast).toBe(toast);
    expect(h.server.calls("POST /v1/slack/connect/finish")).toHaveLength(0);
  });

  it("with this page's token names the workspace and opens the people step", async () => {
    const h = await signedIn();
    h.server.on("POST /v1/slack/connect/finish", ok({ team: { id: "T1", name: "Acme" } }));
    h.server.on("GET /v1/slack/people", ok(people()));
    coreOf(h.store).deps.pending?.markSlack();
    h.store.openLink("kestrune://slack/connected?token=tok&team=T1");
    await settle();
    expect(h.server.calls("POST /v1/slack/connect/finish")[0].body).toEqual({ token: "tok" });
    expect([h.state.toast, h.state.signIn, h.state.mode]).toEqual(["Connected Acme", { step: "slack" }, "onboarding"]);
    expect(h.state.slack.people).toEqual(people());
  });
});

describe("the people step", () => {
  it("the first load ticks everyone at another company not yet invited; a later load keeps the ticks", async () => {
    const h = await signedIn();
    const list = [invitable("A", true), invitable("B"), invitable("C", true, "2030-01-01T00:00:00Z"), invitable("D", true)];
    h.server.on("GET /v1/slack/people", ok(people({ invitable: list })));
    h.store.openSlack();
    await settle();
    expect(h.state.slack.selected).toEqual(["A", "D"]);
    expect(h.state.nudge.invitable).toEqual(list);

    h.store.toggleInvite("B");
    h.store.toggleInvite("A");
    h.server.on(
      "GET /v1/slack/people",
      ok(people({ invitable: [invitable("B"), invitable("D", true, "2030-01-02T00:00:00Z")] })),
    );
    await h.store.loadSlackPeople(false);
    expect(h.state.slack.selected).toEqual(["B"]);
    h.server.on("GET /v1/slack/people", ok(people({ invitable: list })));
    await h.store.loadSlackPeople(true);
    expect(h.state.slack.selected).toEqual(["A", "D"]);
    expect(peopleCalls(h)).toEqual(["", "", "?refresh=1"]);
  });

  it("while the server is still reading the workspace, asks again every 2.5 s until you go back", async () => {
    const h = await signedIn();
    const before = h.state.nudge.invitable;
    h.server.on("GET /v1/slack/people", ok(people({ syncing: true, invitable: [invitable("A")] })));
    h.store.openSlack();
    await settle();
    expect(h.state.nudge.invitable).toBe(before);
    vi.advanceTimersByTime(2_500);
    await settle();
    expect(peopleCalls(h)).toHaveLength(2);
    h.store.backFromSlack();
    expect(h.state.signIn).toEqual({ step: "friends" });
    vi.advanceTimersByTime(10_000);
    expect(peopleCalls(h)).toHaveLength(2);
  });

  it("a poll that fires after the step was left elsewhere asks nothing", async () => {
    const h = await signedIn();
    h.server.on("GET /v1/slack/people", ok(people({ syncing: true, invitable: [invitable("A")] })));
    h.store.openSlack();
    await settle();
    h.store.openSettings();
    vi.advanceTimersByTime(2_500);
    await settle();
    expect(peopleCalls(h)).toHaveLength(1);
  });

  it.each([
    ["slack_reconnect", true, null],
    ["slack_not_connected", false, null],
    ["slack_busy", false, "kept"],
  ])("a %s failure", async (code, reconnect, kept) => {
    const h = await signedIn();
    h.server.on("GET /v1/slack/people", ok(people()));
    await h.store.loadSlackPeople(false);
    h.server.on("GET /v1/slack/people", refuse(409, code));
    await h.store.loadSlackPeople(false);
    const s = h.state.slack;
    expect([s.loading, s.busy, s.reconnect, s.people === null ? null : "kept"]).toEqual([false, false, reconnect, kept]);
    expect(s.note).toBeTruthy();
  });
});

describe("friend requests from Slack", () => {
  it("adds everyone not yet asked, marks who was asked and counts the rest", async () => {
    const h = await signedIn();
    const onKestrune = [member("u1"), member("u2", "friends"), member("u3"), member("u4")];
    h.server.on("GET /v1/slack/people", ok(people({ onKestrune })));
    await h.store.loadSlackPeople(false);
    h.server.on(
      "POST /v1/slack/add",
      ok({
        results: [
          { userId: "u1", status: "requested" },
          { userId: "u3", status: "none" },
          { userId: "u4", status: "incoming" },
        ],
      }),
    );
    await h.store.slackAddAll();
    expect(h.server.calls("POST /v1/slack/add")[0].body).toEqual({ userIds: ["u1", "u3", "u4"] });
    expect(h.state.slack.people?.onKestrune.map((p) => p.status)).toEqual(["requested", "friends", "none", "none"]);
    expect([h.state.slack.note, h.state.slack.busy]).toEqual(["2 couldn't be added right now.", false]);
  });

  it("sends at most 50 ids, and nothing for none", async () => {
    const h = await signedIn();
    h.server.on("POST /v1/slack/add", ok({ results: [] }));
    await h.store.slackAdd([]);
    await h.store.slackAdd(Array.from({ length: 60 }, (_, i) => "u" + i));
    const calls = h.server.calls("POST /v1/slack/add");
    expect(calls).toHaveLength(1);
    expect((calls[0].body as { userIds: string[] }).userIds).toHaveLength(50);
    expect(h.state.slack.note).toBeNull();
  });

  it("accepting someone's request makes them a friend here and in the list", async () => {
    const h = await signedIn();
    coreOf(h.store).set({ requests: [{ id: "u1", displayName: "Una Person" }] });
    h.server.on("GET /v1/slack/people", ok(people({ onKestrune: [member("u1", "incoming")] })));
    await h.store.loadSlackPeople(false);
    h.server.on("POST /v1/friends/requests/u1/accept", ok({ friend: friendLive("u1") }));
    await h.store.slackAccept("u1");
    expect(h.state.friends.u1).toBeDefined();
    expect(h.state.slack.people?.onKestrune[0].status).toBe("friends");
    expect(h.state.requests).toEqual([]);
  });
});

describe("inviting over Slack", () => {
  async function withTicks(count: number) {
    const h = await signedIn();
    const list = Array.from({ length: count }, (_, i) => invitable("S" + i, true));
    h.server.on("GET /v1/slack/people", ok(people({ invitable: list })));
    await h.store.loadSlackPeople(false);
    return h;
  }

  it("invites the first 50 ticked people; the others stay ticked", async () => {
    const h = await withTicks(60);
    h.server.on("POST /v1/slack/invite", (request) => {
      const sent = (request.body as { slackIds: string[] }).slackIds;
      return ok({ sent, skipped: [], remainingToday: 0 });
    });
    await h.store.slackInvite("");
    expect(h.server.calls("POST /v1/slack/invite")[0].body).not.toHaveProperty("text");
    expect(h.state.slack.selected).toEqual(Array.from({ length: 10 }, (_, i) => "S" + (50 + i)));
    expect(h.state.slack.people?.invitable[0].invitedAt).toBe(new Date(T0).toISOString());
    expect([h.state.slack.note, h.state.slack.remainingToday, h.state.slack.busy]).toEqual(["Invited 50", 0, false]);
    expect(h.sounds.played).toContain("send");
  });

  it("the note counts the skipped and names the daily limit", async () => {
    const h = await withTicks(5);
    h.server.on(
      "POST /v1/slack/invite",
      ok({
        sent: ["S0", "S1", "S2"],
        skipped: [
          { slackId: "S3", reason: "daily_limit" },
          { slackId: "S4", reason: "not_found" },
        ],
        remainingToday: 0,
      }),
    );
    await h.store.slackInvite("Come race me");
    expect(h.server.calls("POST /v1/slack/invite")[0].body).toEqual({
      slackIds: ["S0", "S1", "S2", "S3", "S4"],
      text: "Come race me",
    });
    expect(h.state.slack.note).toBe("Invited 3 · 2 skipped (daily limit)");
    expect(h.state.slack.selected).toEqual(["S3", "S4"]);
  });
});

describe("workspaces in Settings", () => {
  it("a list fetched before a disconnect landed is dropped", async () => {
    const h = await signedIn();
    const teams = [
      { id: "T1", name: "Acme" },
      { id: "T2", name: "Beta" },
    ];
    h.server.on("GET /v1/slack/connection", ok({ connected: true, teams }));
    await h.store.loadSlackTeams();
    const stale = held();
    h.server.on("GET /v1/slack/connection", stale.handler);
    const loading = h.store.loadSlackTeams();
    h.server.on("DELETE /v1/slack/connection", ok({ ok: true, disconnected: 1 }));
    await h.store.slackDisconnect("T1");
    expect(h.server.calls("DELETE /v1/slack/connection")[0].query).toBe("?team=T1");
    expect([h.state.slack.teams, h.state.toast]).toEqual([[teams[1]], "Slack disconnected"]);
    stale.answer(ok({ connected: true, teams }));
    await loading;
    expect(h.state.slack.teams).toEqual([teams[1]]);
  });

  it("not connected is an empty list; a failure empties only a list never loaded", async () => {
    const h = await signedIn();
    h.server.on("GET /v1/slack/connection", refuse(500, "server_error"));
    await h.store.loadSlackTeams();
    expect(h.state.slack.teams).toEqual([]);
    h.server.on("GET /v1/slack/connection", ok({ connected: false, teams: [{ id: "T9", name: "Old" }] }));
    await h.store.loadSlackTeams();
    expect(h.state.slack.teams).toEqual([]);
  });

  it("disconnecting all empties everything Slack; a failure is a toast", async () => {
    const h = await signedIn();
    h.server.on("GET /v1/slack/people", ok(people({ invitable: [invitable("A", true)] })));
    await h.store.loadSlackPeople(false);
    h.server.on("DELETE /v1/slack/connection", refuse(500, "server_error"));
    await h.store.slackDisconnect();
    expect([h.state.slack.people, h.state.toast]).toEqual([
      people({ invitable: [invitable("A", true)] }),
      "Something went wrong. Try again.",
    ]);
    h.server.on("DELETE /v1/slack/connection", ok({ ok: true, disconnected: 1 }));
    await h.store.slackDisconnect();
    expect(h.server.calls("DELETE /v1/slack/connection")[1].query).toBe("");
    expect(h.state.slack).toMatchObject({ people: null, selected: [], teams: [] });
  });
});
