import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { FriendLive } from "@ambrel/protocol";
import { mount, settle, useBrowser } from "./browser";

const browser = useBrowser();

const TEXT = "rgb(245, 245, 247)";
const HOT = "rgb(255, 69, 58)";
const GREY = "rgb(142, 142, 147)";

interface PeekSetup {
  /** Your own score, reported by the shell's tracker; none in a browser tab without the shell. */
  mine?: number;
  /** Friends by short id, with their score (0 for none) and state. */
  friends?: Array<{ id: string; name: string; score: number; burning?: boolean }>;
  /** Unread messages from a friend. */
  unread?: { id: string; count: number };
}

/** The hover duel over a store in the given standings. */
async function peek(setup: PeekSetup): Promise<Page> {
  const page = await browser.page();
  await mount(page, { view: "Island", bridge: setup.mine !== undefined });
  await page.evaluate((o) => {
    const h = window.harness;
    const f = h.fixtures;
    const friends: FriendLive[] = (o.friends ?? []).map((p) =>
      f.friendLive(p.id, {
        displayName: p.name,
        buckets: p.score > 0 ? f.scored(p.score) : [],
        ...(p.burning ? { state: "burning", outPerMin: 2_000 } : {}),
      }),
    );
    // Your score before the hello: the hello's standings are the ones later checks compare with, so a score
    // learnt after it would be news (an overtake's moment taking the island from the peek).
    if (o.mine !== undefined)
      h.bridge.snapshots.emit({ state: "online", outPerMin: 0, buckets: o.mine > 0 ? f.scored(o.mine) : [] });
    h.h.live.hello({ friends });
    if (o.unread) h.h.chat.events.unread(`!room-${o.unread.id}`, o.unread.count);
    h.set({ mode: "peek" });
  }, setup);
  await settle(page);
  return page;
}

/** The texts of a wing's parts with their colours. */
function wing(page: Page, side: "l" | "r"): Promise<Array<[string, string]>> {
  return page.$$eval(`.ks-wing.ks-${side} > *`, (nodes) =>
    nodes.map((n) => [n.textContent ?? (n.className as unknown as string), getComputedStyle(n).color] as [string, string]),
  );
}

const buttonNames = (page: Page) =>
  page.$$eval(".ks-content > button", (nodes) => nodes.map((n) => n.getAttribute("aria-label")));

describe("the hover duel", () => {
  it("a friend waiting on you comes first on the right, ahead of any rival", async () => {
    const page = await peek({
      mine: 300,
      friends: [
        { id: "ann", name: "Ann Lee", score: 700 },
        { id: "bo", name: "Bo Chen", score: 0 },
      ],
      unread: { id: "bo", count: 2 },
    });
    expect(await page.$$eval(".ks-wing.ks-r > *", (n) => n.map((e) => e.textContent))).toEqual(["Bo", "2 new", ""]);
    expect(await page.$(".ks-wing.ks-r .ks-dot")).not.toBeNull();
    expect(await page.$(".ks-duel")).toBeNull();
    expect((await buttonNames(page))[1]).toBe("Open chat with Bo Chen");
  });

  it("a rival above you: the duel bar splits 300 against 700 as 30 %", async () => {
    const page = await peek({ mine: 300, friends: [{ id: "ann", name: "Ann Lee", score: 700, burning: true }] });
    expect(await wing(page, "l")).toEqual([
      ["You", TEXT],
      ["#2", "rgb(161, 161, 166)"],
      ["300", "rgb(161, 161, 166)"],
    ]);
    expect(await wing(page, "r")).toEqual([
      ["Ann", TEXT],
      ["#1", "rgb(161, 161, 166)"],
      ["700", HOT],
    ]);
    const bar = await page.$eval(".ks-duel", (n) => ({
      name: n.getAttribute("aria-label"),
      parts: [...n.children].map((c) => [(c as HTMLElement).style.width, getComputedStyle(c).backgroundColor]),
      classes: [...n.classList],
    }));
    expect(bar).toEqual({
      name: "You 300 versus Ann 700 in the last 24 hours",
      parts: [
        ["30%", TEXT],
        ["70%", HOT],
      ],
      classes: ["ks-duel", "ks-in"],
    });
    expect(await buttonNames(page)).toEqual(["Open Ambrel. You are #2 with 300 in 24 hours", "Open chat with Ann Lee"]);
  });

  it("first place is gold", async () => {
    const leading = await peek({ mine: 900, friends: [{ id: "ann", name: "Ann Lee", score: 100 }] });
    expect((await wing(leading, "l"))[2]).toEqual(["900", "rgb(255, 214, 10)"]);
    expect(
      await leading.$eval(".ks-duel > span", (n) => [(n as HTMLElement).style.width, getComputedStyle(n).backgroundColor]),
    ).toEqual(["90%", "rgb(255, 214, 10)"]);
  });

  it("with no friends the right wing asks for one", async () => {
    const page = await peek({ mine: 0 });
    expect(await wing(page, "r")).toEqual([["invite a friend", GREY]]);
  });

  it("in a browser without your own score: a dash on the left and the leader on the right", async () => {
    const page = await peek({
      friends: [
        { id: "ann", name: "Ann Lee", score: 900 },
        { id: "bo", name: "Bo Chen", score: 100 },
      ],
    });
    expect(await wing(page, "l")).toEqual([
      ["You", TEXT],
      ["—", GREY],
    ]);
    expect((await wing(page, "r")).map(([text]) => text)).toEqual(["Ann", "#1", "900"]);
    expect(await buttonNames(page)).toEqual(["Open Ambrel", "Open chat with Ann Lee"]);
  });

  it("the one-time hint line shows under the wings", async () => {
    const page = await peek({ mine: 0 });
    await page.evaluate(() => window.harness.set({ hints: { hover: false, click: true } }));
    await settle(page);
    expect(await page.$eval(".ks-peek-hint", (n) => [n.textContent, [...n.classList]])).toEqual([
      "Click for friends",
      ["ks-peek-hint", "ks-in"],
    ]);
  });

  it("the left button opens the list and the right one the named chat", async () => {
    const page = await peek({ mine: 300, friends: [{ id: "ann", name: "Ann Lee", score: 700 }] });
    await page.getByRole("button", { name: "Open chat with Ann Lee" }).press("Enter");
    expect(
      await page.evaluate(() => [window.harness.store.getState().mode, window.harness.store.getState().chatFriendId]),
    ).toEqual(["chat", "ann"]);
  });
});

describe("the live moment", () => {
  async function moment(liveMoment: Record<string, unknown>, invitable = false): Promise<Page> {
    const page = await browser.page();
    await mount(page, { view: "Island" });
    await page.evaluate(
      ([m, withInvitee]) => {
        const h = window.harness;
        h.h.live.hello({ friends: [h.fixtures.friendLive("ann", { displayName: "Ann Lee" })] });
        if (withInvitee) {
          h.set({
            nudge: {
              invitable: [{ slackId: "U1", name: "Cy Person", team: "T1", external: false, invitedAt: null }],
              confirming: null,
              nudgedAt: {},
            },
          });
        }
        h.set({ mode: "live", liveMoment: m as never });
      },
      [liveMoment, invitable] as const,
    );
    await settle(page);
    return page;
  }

  it("news about a friend: a flickering flame, who and what in the moment's colour", async () => {
    const page = await moment({ id: 1, who: "Ann", what: "passed you", accent: "hot", icon: "flame", friendId: "ann" });
    expect(await page.$eval(".ks-wings", (n) => [...n.classList])).toEqual(["ks-wings", "ks-moment"]);
    expect(await page.$(".ks-wing.ks-l .ks-flicker svg[data-icon=flame]")).not.toBeNull();
    expect((await wing(page, "l"))[1]).toEqual(["Ann", TEXT]);
    expect(await wing(page, "r")).toEqual([["passed you", HOT]]);
    expect(await buttonNames(page)).toEqual(["Ann passed you. Open Ambrel", "Open chat with Ann Lee"]);
  });

  it("a suggestion to nudge someone: its what in the text colour with a zap, the right button nudges", async () => {
    const page = await moment(
      { id: 2, who: "Cy", what: "isn't here yet", accent: "gold", icon: "zap", inviteeId: "slack:U1" },
      true,
    );
    expect(await wing(page, "r")).toEqual([
      ["isn't here yet", TEXT],
      ["", TEXT],
    ]);
    expect(await page.$(".ks-wing.ks-r svg[data-icon=zap]")).not.toBeNull();
    expect(await buttonNames(page)).toEqual(["Cy isn't here yet. Open Ambrel", "Nudge Cy Person"]);
  });

  it("the quiet hover hint is grey, with the pointer", async () => {
    const page = await moment({ id: 3, who: "Hover here", what: "to peek", accent: "grey", icon: "pointer", hint: true });
    expect((await wing(page, "l"))[1]).toEqual(["Hover here", "rgb(161, 161, 166)"]);
    expect(await wing(page, "r")).toEqual([["to peek", GREY]]);
    expect(await page.$(".ks-wing.ks-l svg[data-icon=pointer]")).not.toBeNull();
  });
});
