// The onboarding card's Slack screen over the store's Slack operations: connecting, the two lists, adding and inviting.

import type { SlackPeople } from "@ambrel/protocol";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { State } from "../src/store";
import { mount, settle, useBrowser } from "./browser";

const browser = useBrowser();

const PEOPLE: SlackPeople = {
  connected: true,
  teams: [
    { id: "T1", name: "Acme" },
    { id: "T2", name: "Beta" },
  ],
  syncing: false,
  onKestrune: [
    { userId: "u1", displayName: "Ann Lee", slackName: "ann", team: "Acme", status: "none" },
    { userId: "u2", displayName: "Bob Ray", slackName: "bob", team: "Acme", status: "requested" },
    { userId: "u3", displayName: "Cy Ode", slackName: "cy", team: "Beta", status: "incoming" },
    { userId: "u4", displayName: "Dee Fox", slackName: "dee", team: "Beta", status: "friends" },
  ],
  invitable: [
    { slackId: "S1", name: "Grace Hopper", team: "Acme", external: false, invitedAt: null },
    { slackId: "S2", name: "Radia Perlman", team: "Partner", external: true, invitedAt: null },
    { slackId: "S3", name: "Donald Knuth", team: "Partner", external: true, invitedAt: "2030-01-01T00:00:00.000Z" },
    { slackId: "S4", name: "Ken Thompson", team: "Partner", external: true, invitedAt: null },
  ],
};

const texts = (page: Page, selector: string) => page.$$eval(selector, (nodes) => nodes.map((n) => n.textContent?.trim() ?? ""));
const requests = (page: Page, route: string) =>
  page.evaluate((r) => window.harness.h.server.calls(r).map((c) => ({ query: c.query, body: c.body })), route);

/** The card signed in, with Slack offered, answering the people fetch with `people`, on the Slack step. */
async function slackStep(people: SlackPeople | null): Promise<Page> {
  const page = await browser.page();
  await mount(page, { view: "Onboarding", bridge: false, layout: "messenger" });
  await page.evaluate((p) => {
    window.harness.set({ providers: { email: true, providers: [], slackConnect: true } });
    if (p) window.harness.h.server.on("GET /v1/slack/people", { status: 200, body: p });
    window.harness.store.openSlack();
  }, people);
  await settle(page);
  return page;
}

async function patchSlack(page: Page, patch: Partial<State["slack"]>): Promise<void> {
  await page.evaluate((p) => window.harness.set({ slack: { ...window.harness.store.getState().slack, ...p } }), patch);
  await settle(page);
}

/** Each invite row: its box's name, ticked and disabled, and whether the row is dimmed. */
const inviteRows = (page: Page) =>
  page.$$eval("label.ks-invite-row", (rows) =>
    rows.map((row) => {
      const box = row.querySelector("input")!;
      return [box.getAttribute("aria-label"), box.checked, box.disabled, row.classList.contains("ks-dim")];
    }),
  );

describe("the Slack step", () => {
  it("reads Slack, then lists who is here by status and who can be invited, ticking people at other companies", async () => {
    const page = await slackStep(null);
    // No answer yet from the server (the fake's 404 arrives as a failure note); before the people: the spinner.
    await patchSlack(page, { people: null, note: null, loading: true });
    expect(await texts(page, ".ks-band")).toEqual(["Slack"]);
    expect(await texts(page, ".ks-loading")).toEqual(["Reading Slack…"]);
    expect(await texts(page, ".ks-subtitle")).toEqual(["Teammates, and Slack Connect friends at other companies"]);

    await page.evaluate((p) => {
      window.harness.h.server.on("GET /v1/slack/people", { status: 200, body: p });
      void window.harness.store.loadSlackPeople(false);
    }, PEOPLE);
    await settle(page);
    expect(await texts(page, ".ks-title")).toEqual(["Friends from Slack"]);
    expect(await texts(page, ".ks-subtitle")).toEqual(["Acme, Beta"]);
    expect(await texts(page, ".ks-section-row")).toEqual(["4 friends from Slack are already here" + "Add all"]);
    expect(await texts(page, "div.ks-invite-row")).toEqual([
      "Ann Lee @ann · AcmeAdd",
      "Bob Ray @bob · AcmeRequested",
      "Cy Ode @cy · BetaAccept",
      "Dee Fox @dee · Beta",
    ]);
    expect(await page.getByRole("img", { name: "Friends" }).getAttribute("title")).toBe("Friends");
    expect(await texts(page, "label.ks-invite-row")).toEqual([
      "Grace Hopper Acme",
      "Radia Perlman Partner · Slack Connect",
      "Donald Knuth Partner · Slack ConnectInvited",
      "Ken Thompson Partner · Slack Connect",
    ]);
    expect(await inviteRows(page)).toEqual([
      ["Invite Grace Hopper", false, false, false],
      ["Invite Radia Perlman", true, false, false],
      ["Invite Donald Knuth", false, true, true],
      ["Invite Ken Thompson", true, false, false],
    ]);
    expect(await texts(page, ".ks-slack-lists .ks-row-inline")).toEqual(["Sent as you, over Slack" + "Invite 2"]);

    await page.getByRole("button", { name: "Read Slack again" }).click();
    await settle(page);
    expect((await requests(page, "GET /v1/slack/people")).map((r) => r.query)).toEqual(["", "", "?refresh=1"]);
  });

  it("adds and accepts people already here, and Add all goes once nobody is left without a request", async () => {
    const page = await slackStep(PEOPLE);
    await page.evaluate(() => {
      window.harness.h.server.on("POST /v1/slack/add", {
        status: 200,
        body: { results: [{ userId: "u1", status: "requested" }] },
      });
      window.harness.h.server.on("POST /v1/friends/requests/u3/accept", { status: 200, body: {} });
    });
    await page.locator("div.ks-invite-row", { hasText: "Ann Lee" }).getByRole("button", { name: "Add" }).click();
    await settle(page);
    expect(await requests(page, "POST /v1/slack/add")).toEqual([{ query: "", body: { userIds: ["u1"] } }]);
    await page.getByRole("button", { name: "Accept" }).click();
    await settle(page);
    expect(await requests(page, "POST /v1/friends/requests/u3/accept")).toHaveLength(1);
    expect(await texts(page, "div.ks-invite-row")).toEqual([
      "Ann Lee @ann · AcmeRequested",
      "Bob Ray @bob · AcmeRequested",
      "Cy Ode @cy · Beta",
      "Dee Fox @dee · Beta",
    ]);
    expect(await page.getByRole("img", { name: "Friends" }).count()).toBe(2);
    expect(await texts(page, ".ks-section-row")).toEqual(["4 friends from Slack are already here"]);
  });

  it("invites the ticked people in the order ticked and shows what the server did", async () => {
    const page = await slackStep(PEOPLE);
    await page.getByLabel("Invite Radia Perlman").uncheck();
    await page.getByLabel("Invite Grace Hopper").check();
    // An invited person cannot be ticked.
    await expect(page.getByLabel("Invite Donald Knuth").isDisabled()).resolves.toBe(true);
    await page.evaluate(() =>
      window.harness.h.server.on("POST /v1/slack/invite", {
        status: 200,
        body: { sent: ["S4"], skipped: [{ slackId: "S1", reason: "daily_limit" }], remainingToday: 0 },
      }),
    );
    await page.getByRole("button", { name: "Invite 2" }).click();
    await settle(page);
    expect(await requests(page, "POST /v1/slack/invite")).toEqual([{ query: "", body: { slackIds: ["S4", "S1"] } }]);
    expect(await texts(page, '[role="status"]')).toEqual(["Invited 1 · 1 skipped (daily limit)"]);
    expect(await texts(page, ".ks-slack-lists .ks-row-inline")).toEqual(["0 invites left today" + "Invite 1"]);
    expect((await inviteRows(page)).map(([name, on, disabled, dim]) => [name, on, disabled, dim])).toEqual([
      ["Invite Grace Hopper", true, false, false],
      ["Invite Radia Perlman", false, false, false],
      ["Invite Donald Knuth", false, true, true],
      ["Invite Ken Thompson", false, true, true],
    ]);
    await page.getByLabel("Invite Grace Hopper").uncheck();
    await expect(page.getByRole("button", { name: "Invite", exact: true }).isDisabled()).resolves.toBe(true);
  });

  it.each<[string, Partial<State["slack"]>, { panel: string[]; lists: string[]; refresh: number }]>([
    [
      "Slack dropped the connection",
      { reconnect: true, people: null },
      {
        panel: ["Ambrel reads your workspace directory to find friends. It's never stored." + "Reconnect Slack"],
        lists: [],
        refresh: 0,
      },
    ],
    [
      "no workspace connected",
      { people: { ...PEOPLE, connected: false, teams: [] } },
      {
        panel: ["Ambrel reads your workspace directory to find friends. It's never stored." + "Connect Slack"],
        lists: [],
        refresh: 0,
      },
    ],
    [
      "nobody found",
      { people: { ...PEOPLE, onKestrune: [], invitable: [] } },
      { panel: [], lists: ["Nobody from Slack to show yet."], refresh: 1 },
    ],
    [
      "one person here and nobody to invite",
      { people: { ...PEOPLE, onKestrune: PEOPLE.onKestrune.slice(3), invitable: [] } },
      { panel: [], lists: ["1 friend from Slack is already here" + "Dee Fox @dee · Beta"], refresh: 1 },
    ],
    [
      "a workspace still being read",
      { people: { ...PEOPLE, syncing: true, onKestrune: [], invitable: [] } },
      { panel: [], lists: ["Still reading your workspace…" + "Nobody from Slack to show yet."], refresh: 1 },
    ],
  ])("%s", async (_what, patch, shown) => {
    const page = await slackStep(PEOPLE);
    await patchSlack(page, patch);
    expect(await texts(page, ".ks-panel")).toEqual(shown.panel);
    expect(await texts(page, ".ks-slack-lists")).toEqual(shown.lists);
    expect(await page.getByRole("button", { name: "Read Slack again" }).count()).toBe(shown.refresh);
  });

  it("connects through the server's consent address, and is not pressed twice while busy", async () => {
    const page = await slackStep({ ...PEOPLE, connected: false, teams: [] });
    await page.evaluate(() =>
      window.harness.h.server.on("GET /v1/slack/connect/start", { status: 200, body: { url: "https://slack.test/consent" } }),
    );
    await page.getByRole("button", { name: "Connect Slack" }).click();
    await settle(page);
    expect((await requests(page, "GET /v1/slack/connect/start")).map((r) => r.query)).toEqual([
      "?client=web&origin=https%3A%2F%2Fapp.test",
    ]);
    expect(await page.evaluate(() => window.harness.h.navigated)).toEqual(["https://slack.test/consent"]);
    await patchSlack(page, { busy: true });
    await expect(page.getByRole("button", { name: "Connect Slack" }).isDisabled()).resolves.toBe(true);
  });

  it("shows a failure's note, goes back to the friends step, and Done ends onboarding", async () => {
    const page = await slackStep(null);
    // The fake server knows no people route: its refusal is the note, and nothing spins on.
    expect(await texts(page, '[role="status"]')).toHaveLength(1);
    expect(await page.locator(".ks-loading").count()).toBe(0);
    await page.getByRole("button", { name: "Back" }).click();
    await settle(page);
    expect(await texts(page, ".ks-band")).toEqual(["Just you so far"]);
    await page.getByRole("button", { name: "Find friends on Slack" }).click();
    await settle(page);
    await page.getByRole("button", { name: "Done" }).click();
    await settle(page);
    expect(await page.evaluate(() => window.harness.store.getState().mode)).not.toBe("onboarding");
  });
});
