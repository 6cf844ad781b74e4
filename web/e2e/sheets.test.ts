import type { BoardResponse } from "@ambrel/protocol";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { State } from "../src/store";
import { bridgeCalls, mount, settle, useBrowser } from "./browser";

const browser = useBrowser();

async function sheet(
  name: string,
  patch: Partial<State>,
  options: { bridge?: boolean; layout?: State["layout"] } = {},
): Promise<Page> {
  const page = await browser.page();
  await mount(page, { view: name, bridge: options.bridge ?? false, layout: options.layout ?? "messenger" });
  await page.evaluate((p) => window.harness.set(p), patch);
  await settle(page);
  return page;
}

const texts = (page: Page, selector: string) => page.$$eval(selector, (nodes) => nodes.map((n) => n.textContent?.trim() ?? ""));
const labels = (page: Page, selector: string) => page.$$eval(selector, (nodes) => nodes.map((n) => n.getAttribute("aria-label")));
const boardCalls = (page: Page) => page.evaluate(() => window.harness.h.server.calls("GET /v1/leaderboard").map((r) => r.query));

const globalBoard: BoardResponse = {
  period: "day",
  scope: "global",
  entries: [
    { id: "ann", name: "Ann", tokens: 2_000_000, rank: 1, friend: true, burning: true },
    { name: "Bo K.", tokens: 2_000_000, rank: 1 },
    { name: "Cy L.", tokens: 980_000, rank: 3, friend: true },
  ],
  me: { rank: 73, tokens: 4_200 },
  total: 1204,
};

const board = (over: Partial<State["board"]>): Partial<State> => ({
  board: { period: "day", scope: "global", data: {}, loading: false, error: false, ...over },
});

describe("the leaderboard", () => {
  it("ranked 73rd on the global board: the top entries, the gap, then your row", async () => {
    const page = await sheet("Leaderboard", board({ data: { "day:global": globalBoard } }));
    expect(await texts(page, ".ks-board-caption span")).toEqual(["Tokens in the last 24 hours", "You're #73 of 1,204"]);
    expect(await labels(page, ".ks-board-row")).toEqual([
      "#1 Ann, 2.00M tokens. Open chat",
      "#1 Bo K., 2.00M tokens",
      "#3 Cy L., 980k tokens",
      "#73 You, 4k tokens",
    ]);
    // Ties at first place both wear the crown; a stranger and a friend without an id are not buttons.
    expect(await page.$$eval(".ks-board-row", (rows) => rows.map((r) => !!r.querySelector('[data-icon="crown"]')))).toEqual([
      true,
      true,
      false,
      false,
    ]);
    expect(await labels(page, "button.ks-board-row")).toEqual(["#1 Ann, 2.00M tokens. Open chat"]);
    expect(await page.getAttribute(".ks-board-gap", "aria-hidden")).toBe("true");
    expect(await page.$eval(".ks-board-row.ks-mine", (r) => r.style.getPropertyValue("--ks-delay"))).toBe("0.100s");
    expect(await texts(page, ".ks-board-foot")).toEqual([
      "Everyone on Ambrel, by first name and initial. Turn it off in Settings › Privacy.",
    ]);
    await page.click("button.ks-board-row");
    expect(await page.evaluate(() => window.harness.store.getState().chatFriendId)).toBe("ann");
  });

  it("Friends · Today with your own score known is live: no fetch, no Loading, and rows move as scores change", async () => {
    const page = await browser.page();
    await mount(page, { view: "Leaderboard", friends: [], layout: "island" });
    await page.evaluate(() => {
      const h = window.harness;
      const f = h.fixtures;
      h.h.live.hello({ friends: [f.friendLive("ann", { displayName: "Ann Lee", buckets: f.scored(900) })] });
      h.bridge.snapshots.emit({ state: "online", outPerMin: 0, buckets: f.scored(300) });
    });
    await settle(page);
    expect(await labels(page, ".ks-board-row")).toEqual(["#1 Ann Lee, 900 tokens. Open chat", "#2 You, 300 tokens"]);
    expect(await texts(page, ".ks-board-rows .ks-fine")).toEqual([]);
    await page.evaluate(() =>
      window.harness.bridge.snapshots.emit({ state: "online", outPerMin: 0, buckets: window.harness.fixtures.scored(5000) }),
    );
    await settle(page);
    expect(await labels(page, ".ks-board-row")).toEqual(["#1 You, 5k tokens", "#2 Ann Lee, 900 tokens. Open chat"]);
    expect(await boardCalls(page)).toEqual([]);
  });

  it("pressing the shown tab neither fetches nor clears the error; the other tab fetches", async () => {
    const page = await sheet("Leaderboard", board({ error: true }));
    expect(await texts(page, ".ks-board-note")).toEqual(["Couldn't load the leaderboard. Try again"]);
    await page.click('[role="tab"]:has-text("Today")');
    await settle(page);
    expect(await boardCalls(page)).toEqual([]);
    expect(await texts(page, ".ks-board-note button")).toEqual(["Try again"]);
    await page.click('[role="tab"]:has-text("This week")');
    await settle(page);
    expect(await boardCalls(page)).toEqual(["?period=week&scope=global"]);
    expect(await page.getAttribute('[role="tab"]:has-text("This week")', "aria-selected")).toBe("true");
  });

  it.each<[string, Partial<State>, string[]]>([
    ["nothing answered yet", board({}), ["Loading…"]],
    [
      "a total of 0",
      board({ data: { "day:global": { ...globalBoard, entries: [], me: { rank: null, tokens: 0 }, total: 0 } } }),
      [],
    ],
  ])("%s", async (_what, patch, fine) => {
    const page = await sheet("Leaderboard", patch);
    expect(await texts(page, ".ks-board-rows .ks-fine")).toEqual(fine);
    expect(await texts(page, ".ks-board-caption span")).toEqual(["Tokens in the last 24 hours"]);
  });

  it("hidden from the global board: the foot links to Settings", async () => {
    const hidden = { ...globalBoard, me: { rank: null, tokens: 0, hidden: true as const } };
    const page = await sheet("Leaderboard", board({ data: { "day:global": hidden } }));
    await page.click('.ks-board-foot button:has-text("Settings")');
    expect(await page.evaluate(() => window.harness.store.getState().mode)).toBe("settings");
  });

  it("outside a pane has a collapse chevron and reports its height", async () => {
    const page = await sheet("Leaderboard", board({}));
    expect(await labels(page, ".ks-onb-head button")).toEqual(["Back to buddy list", "Collapse Ambrel"]);
    const heights = await page.evaluate(() => window.harness.records("onHeight"));
    expect(heights.length).toBeGreaterThan(0);
    expect(Number.isInteger(heights.at(-1)?.[0])).toBe(true);
  });
});

describe("Settings", () => {
  const sections = (page: Page) => labels(page, ".ks-set-section");

  it("in a browser tab: no Messenger section, Tracking only once the extension is connected", async () => {
    const page = await sheet(
      "Settings",
      { extensionConnected: true, extensionViaApp: false, extensionOwn: true },
      { bridge: false },
    );
    expect(await sections(page)).toEqual(["General", "Tracking", "Encryption", "Privacy", "Blocked", "Account"]);
    expect(await texts(page, '[aria-label="Tracking"] .ks-set-row')).toEqual(["Browser extensionOn"]);
  });

  it("in the shell: the radio group follows the layout, not the press", async () => {
    const page = await sheet("Settings", {}, { bridge: true, layout: "island" });
    expect(await sections(page)).toEqual(["General", "Messenger", "Encryption", "Privacy", "Blocked", "Account"]);
    await page.click('[role="radio"]:has-text("Taskbar")');
    await settle(page);
    expect(await bridgeCalls(page, "setStyle")).toEqual([["tray"]]);
    expect(await page.getAttribute('[role="radio"]:has-text("Notch")', "aria-checked")).toBe("true");
    expect(await texts(page, '[aria-label="Messenger"] .ks-fine')).toEqual([
      "Ambrel hangs from the top of the screen. Hover it to peek, click it for your friends.",
    ]);
  });

  it("with no profile loaded both privacy switches show on; a press asks for the opposite", async () => {
    const page = await sheet("Settings", { me: null });
    expect(
      await page.$$eval('[aria-label="Privacy"] [role="switch"]', (s) => s.map((n) => n.getAttribute("aria-checked"))),
    ).toEqual(["true", "true"]);
    await page.evaluate(() => window.harness.set({ me: window.harness.fixtures.me({ onLeaderboard: true }) }));
    await settle(page);
    const before = await page.evaluate(() => window.harness.h.server.requests.length);
    await page.click('[role="switch"][aria-label="Show me on the global leaderboard"]');
    await settle(page);
    const sent = await page.evaluate((n) => window.harness.h.server.requests.slice(n).map((r) => r.body), before);
    expect(sent).toContainEqual(expect.objectContaining({ onLeaderboard: false }));
  });

  it("a blocked name renders as text, markup and all", async () => {
    const page = await sheet("Settings", {
      settings: {
        blocks: [{ userId: "u9", displayName: "<b>Eve</b>", blockedAt: "2026-01-01" }],
        confirmDelete: false,
        busy: false,
      },
    });
    expect(await texts(page, '[aria-label="Blocked"] .ks-set-row')).toEqual(["<b>Eve</b>Unblock"]);
  });

  it("Slack: loading, then Connect with no team, else each team with Disconnect; a failure shows as the toast", async () => {
    const providers = { email: true, providers: [], slackConnect: true };
    const page = await sheet("Settings", { providers });
    expect(await texts(page, '[aria-label="Slack"] .ks-fine')).toEqual(["Loading…"]);
    const slack = await page.evaluate(() => window.harness.store.getState().slack);
    await page.evaluate((s) => window.harness.set({ slack: { ...s, teams: [] } }), slack);
    await settle(page);
    expect(await texts(page, '[aria-label="Slack"] .ks-set-row')).toEqual(["Not connectedConnect"]);
    await page.evaluate((s) => window.harness.set({ slack: { ...s, teams: [{ id: "T1", name: "Acme" }] } }), slack);
    await settle(page);
    expect(await texts(page, '[aria-label="Slack"] .ks-set-row')).toEqual(["AcmeDisconnect"]);
    await page.click('[aria-label="Slack"] button:has-text("Disconnect")');
    await settle(page);
    expect(await page.evaluate(() => window.harness.h.server.requests.filter((r) => r.path.includes("slack")).length)).toBe(1);
    expect(await texts(page, '[role="status"]')).toHaveLength(1);
  });

  it("delete account: the first press only asks, Cancel closes, and during the deletion it cannot be pressed", async () => {
    const page = await sheet("Settings", {});
    await page.click('button:has-text("Delete account…")');
    await settle(page);
    expect(await texts(page, '[role="alertdialog"] strong')).toEqual(["Delete your Ambrel account?"]);
    expect(await page.evaluate(() => window.harness.h.server.calls("DELETE /v1/me").length)).toBe(0);
    await page.click('[role="alertdialog"] button:has-text("Cancel")');
    await settle(page);
    expect(await page.$('[role="alertdialog"]')).toBeNull();
    await page.evaluate(() => window.harness.set({ settings: { blocks: [], confirmDelete: true, busy: true } }));
    await settle(page);
    expect(
      await page.$eval('[role="alertdialog"] .ks-danger', (b) => [b.textContent, (b as HTMLButtonElement).disabled]),
    ).toEqual(["Deleting…", true]);
  });
});
