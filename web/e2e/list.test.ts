import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { bridgeCalls, computed, measure, mount, settle, useBrowser, windowAround } from "./browser";

const browser = useBrowser();

interface Person {
  id: string;
  name: string;
  score?: number;
  state?: "burning" | "online" | "idle" | "offline";
  rate?: number;
  status?: string;
  away?: boolean;
}

interface Board {
  view?: "BuddyList" | "Island";
  /** Your score in the shell's snapshot; without it the page is a browser tab with no tracker. */
  mine?: number;
  friends?: Person[];
  unread?: Record<string, number>;
  props?: Record<string, unknown>;
}

/** A list over a store in the given standings; the server takes every profile change. */
async function board(setup: Board): Promise<Page> {
  const page = await browser.page();
  await mount(page, { view: setup.view ?? "BuddyList", bridge: setup.mine !== undefined, props: setup.props });
  await page.evaluate((o) => {
    const h = window.harness;
    const f = h.fixtures;
    let stored = h.store.getState().me!;
    h.h.server.on("PATCH /v1/me", (request) => {
      stored = { ...stored, ...(request.body as object) };
      return { status: 200, body: stored };
    });
    h.h.live.hello({
      friends: (o.friends ?? []).map((p) =>
        f.friendLive(p.id, {
          displayName: p.name,
          buckets: p.score ? f.scored(p.score) : [],
          state: p.state ?? "online",
          outPerMin: p.rate ?? 0,
          tool: p.state === "burning" ? "claude-code" : undefined,
          statusMessage: p.status ?? "",
          away: p.away,
        }),
      ),
    });
    if (o.mine !== undefined)
      h.bridge.snapshots.emit({ state: "online", outPerMin: 0, buckets: o.mine > 0 ? f.scored(o.mine) : [] });
    for (const [id, count] of Object.entries(o.unread ?? {})) h.h.chat.events.unread(`!room-${id}`, count);
    if (o.view === "Island") h.set({ mode: "list" });
  }, setup);
  await settle(page);
  return page;
}

/** Each shown row as [friend id, accessible name, grey line]. */
function rows(page: Page): Promise<Array<[string, string, string]>> {
  return page.$$eval(".ks-rows .ks-row", (nodes) =>
    nodes.map((n) => [
      n.getAttribute("data-friend") ?? "",
      n.getAttribute("aria-label") ?? "",
      n.querySelector(".ks-row-sub")?.getAttribute("title") ?? "",
    ]),
  );
}

const texts = (page: Page, selector: string) => page.$$eval(selector, (nodes) => nodes.map((n) => n.textContent?.trim() ?? ""));

const FRIENDS: Person[] = [
  { id: "ann", name: "Ann Lee", score: 900, state: "burning", rate: 2_000 },
  { id: "bob", name: "Bob Ray", score: 300, status: "shipping the parser" },
  { id: "cy", name: "Cy Ito" },
  { id: "dee", name: "Dee Orr", state: "offline" },
  { id: "eve", name: "Eve Park", state: "offline" },
  { id: "fay", name: "Fay Kim", away: true, state: "idle" },
];

describe("the list's rows", () => {
  it("ranks today's friends first, then the rest by presence; offline friends only with unread messages", async () => {
    const page = await board({ mine: 500, friends: FRIENDS, unread: { eve: 2 } });
    const shown = await rows(page);
    expect(shown.map(([id, label]) => [id, label])).toEqual([
      ["ann", "Open chat with Ann Lee, #1, 900 tokens, burning"],
      ["bob", "Open chat with Bob Ray, #3, 300 tokens, online"],
      ["cy", "Open chat with Cy Ito, online"],
      ["fay", "Open chat with Fay Kim, away"],
      ["eve", "Open chat with Eve Park, offline"],
    ]);
    expect(shown[0]![2]).toMatch(/^\S+ in Claude Code · 2\.0k\/min$/);
    expect(shown.slice(1).map(([, , line]) => line)).toEqual(["shipping the parser", "Online", "Away", "Offline"]);
    expect(await texts(page, ".ks-rows .ks-section")).toEqual(["No activity today"]);
    expect(await texts(page, ".ks-row[data-friend=eve] .ks-badge")).toEqual(["2"]);
    expect(await page.getAttribute(".ks-row[data-friend=eve] .ks-badge", "aria-label")).toBe("2 unread");
    expect(await page.getAttribute(".ks-row[data-friend=eve]", "class")).toContain("ks-off");
    // Rank 1 wears the crown and a gold score; others show their rank.
    expect(await page.$(".ks-row[data-friend=ann] .ks-row-score [data-icon=crown]")).not.toBeNull();
    expect(await texts(page, ".ks-row[data-friend=bob] .ks-rank")).toEqual(["#3"]);
    const colours = await page.$$eval(".ks-row[data-friend] .ks-row-score > span:last-child", (nodes) => {
      const probe = document.body.appendChild(document.createElement("span"));
      probe.style.color = "var(--ks-secondary)";
      probe.closest("body")!.querySelector(".ks-root")!.appendChild(probe);
      const secondary = getComputedStyle(probe).color;
      probe.remove();
      return [...nodes.map((n) => getComputedStyle(n).color), secondary];
    });
    expect(colours[0]).toBe("rgb(255, 214, 10)");
    expect(colours[1]).toBe(colours.at(-1));
    // Rows enter one after another.
    const delays = await page.$$eval(".ks-rows .ks-row", (n) =>
      n.map((x) => (x as HTMLElement).style.getPropertyValue("--ks-delay")),
    );
    expect(delays).toEqual(["0.100s", "0.135s", "0.170s", "0.205s", "0.240s"]);
    expect(await texts(page, ".ks-invite-btn")).toEqual(["+ Invite a friend"]);
  });

  it("the offline line counts the hidden, then all offline once shown", async () => {
    const page = await board({ mine: 0, friends: FRIENDS.slice(2, 5) });
    expect(await texts(page, ".ks-offline-toggle > span")).toEqual(["2 offline hidden"]);
    expect(await texts(page, ".ks-offline-toggle button")).toEqual(["Show offline"]);
    expect((await rows(page)).map(([id]) => id)).toEqual(["cy"]);
    await page.click(".ks-offline-toggle button");
    expect(await texts(page, ".ks-offline-toggle > span")).toEqual(["2 offline"]);
    expect(await texts(page, ".ks-offline-toggle button")).toEqual(["Hide offline"]);
    expect(await page.getAttribute(".ks-offline-toggle button", "aria-pressed")).toBe("true");
    expect((await rows(page)).map(([id]) => id)).toEqual(["cy", "dee", "eve"]);
  });

  it("the newest message is the grey line while unread or recent, typing wins, deleted ones are skipped", async () => {
    const page = await board({ mine: 0, friends: [{ id: "ann", name: "Ann Lee", status: "away from keys" }] });
    const line = async () => (await rows(page))[0]![2];
    const setMessages = (minutesAgo: number, extra: object[] = [], unread = 0) =>
      page.evaluate(
        ([m, more, n]) => {
          const now = window.harness.store.getState().now;
          const base = { kind: "text", own: false, pending: false, failed: false };
          window.harness.set({
            messages: {
              "!room-ann": [
                { ...base, id: "1", text: "see you at 3", ts: now - m * 60_000 },
                ...more.map((x) => ({ ...base, ts: now, ...x })),
              ],
            },
            unread: { "!room-ann": n },
            typing: {},
          } as never);
        },
        [minutesAgo, extra, unread] as const,
      );
    await setMessages(10);
    expect(await line()).toBe("see you at 3");
    await setMessages(16);
    expect(await line()).toBe("away from keys");
    await setMessages(16, [], 1);
    expect(await line()).toBe("see you at 3");
    await setMessages(16, [{ id: "2", kind: "deleted", text: "" }], 1);
    expect(await line()).toBe("see you at 3");
    await setMessages(10, [{ id: "3", kind: "nudge", text: "", own: true }]);
    expect(await line()).toBe("You: ⚡ nudge");
    await page.evaluate(() => window.harness.set({ typing: { "!room-ann": true } }));
    expect(await line()).toBe("typing…");
  });

  it("requests: key asks by age, the Today label only with a ranked friend", async () => {
    const page = await board({ mine: 0, friends: [{ id: "ann", name: "Ann Lee" }] });
    await page.evaluate(() => {
      const now = window.harness.store.getState().now;
      window.harness.set({
        keyAsks: [
          { id: "k1", deviceId: "D1", deviceName: "Ambrel Web (Firefox)", pub: "x", at: now - 14 * 60_000 },
          { id: "k2", deviceId: "D2", deviceName: "Ambrel for Windows", pub: "x", at: now - 16 * 60_000 },
        ],
        requests: [{ id: "r1", displayName: "Rex Moe" }],
      });
    });
    await settle(page);
    expect(await texts(page, ".ks-request .ks-row-sub")).toEqual([
      "just signed in · wants your chats",
      "asked 16m ago · wants your chats",
      "wants to be friends",
    ]);
    expect(await texts(page, ".ks-request .ks-row-name")).toEqual(["Firefox", "Windows", "Rex Moe"]);
    expect(await page.$$eval(".ks-request button:last-child", (n) => n.map((x) => x.getAttribute("aria-label")))).toEqual([
      "Not me: don't give Firefox your chats",
      "Not me: don't give Windows your chats",
      "Decline Rex Moe",
    ]);
    expect(await texts(page, ".ks-rows .ks-section")).toEqual(["Requests", "No activity today"]);
    await page.evaluate(() => {
      const h = window.harness;
      h.h.live.hello({ friends: [h.fixtures.friendLive("ann", { displayName: "Ann Lee", buckets: h.fixtures.scored(100) })] });
    });
    await settle(page);
    expect(await texts(page, ".ks-rows .ks-section")).toEqual(["Requests", "Today"]);
  });

  it("with no friends: your row, the invite block, and no invite button or quiet label", async () => {
    const page = await board({ mine: 0 });
    expect(await texts(page, ".ks-empty-invite > *")).toEqual([
      "Just you so far. Friends see this when they join.",
      "Copy invite link",
    ]);
    expect(await page.$(".ks-invite-btn")).toBeNull();
    expect(await texts(page, ".ks-section")).toEqual([]);
    expect(await page.$(".ks-mine")).not.toBeNull();
    // Black on white, as every primary button.
    expect(await computed(page, ".ks-empty-invite .ks-primary", ["color", "background-color"])).toEqual({
      color: "rgb(0, 0, 0)",
      "background-color": "rgb(245, 245, 247)",
    });
    await page.click(".ks-empty-invite .ks-primary");
    await settle(page);
    expect(await texts(page, ".ks-empty-invite .ks-primary")).toEqual(["Invite link copied"]);
  });
});

describe("the get-the-app block", () => {
  it("keeps the leader's line and its note on one line each, with the download button across the block under them", async () => {
    const page = await board({ props: { sidebar: true }, friends: [{ id: "ann", name: "Ann Lee", score: 5000 }] });
    // The server's word on you, as a browser tab hears it: online, nothing today.
    await page.evaluate(() => window.harness.set({ self: { status: { state: "online", outPerMin: 0 }, buckets: new Map() } }));
    await settle(page);
    expect(await texts(page, ".ks-get-app-line, .ks-get-app-sub")).toEqual(["Ann's at 5k today.", "You're not on the board."]);
    const lines = await page.$$eval(".ks-get-app-line, .ks-get-app-sub", (els) =>
      els.map((el) => {
        const range = document.createRange();
        range.selectNodeContents(el);
        return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
      }),
    );
    expect(lines).toEqual([1, 1]);
    const [block, text, button] = await page.$$eval(".ks-get-app, .ks-get-app .ks-row-main, .ks-get-app-btn", (els) =>
      els.map((el) => el.getBoundingClientRect().toJSON() as DOMRect),
    );
    expect(button.top).toBeGreaterThanOrEqual(text.bottom);
    expect(button.width).toBeCloseTo(block.width - 24, 0);
    expect(await computed(page, ".ks-get-app-btn", ["text-decoration-line"])).toEqual({ "text-decoration-line": "none" });
  });
});

describe("a burn line's fit", () => {
  /** The text a fitted line shows (its copy for measuring left out). */
  const shownLine = (page: Page, selector: string) =>
    page.$eval(selector, (el) =>
      [...el.childNodes]
        .filter((n) => n.nodeType === Node.TEXT_NODE)
        .map((n) => n.textContent)
        .join(""),
    );
  const widen = async (page: Page, width: number) => {
    await page.$eval(".ks-root > div", (el, w) => ((el as HTMLElement).style.width = `${w}px`), width);
    await settle(page);
  };

  it.each([
    ["your row", ".ks-me-status .ks-fit"],
    ["a friend's row", ".ks-row[data-friend=ann] .ks-fit"],
  ])("in %s: the short form where the full one does not fit, the full one again once it does", async (_n, line) => {
    const page = await board({ mine: 500, friends: FRIENDS.slice(0, 1) });
    await page.evaluate(() =>
      window.harness.bridge.snapshots.emit({
        state: "burning",
        outPerMin: 2_400,
        tool: "claude-code",
        buckets: window.harness.fixtures.scored(500),
      }),
    );
    await widen(page, 260);
    const full = (await page.getAttribute(line, "title"))!;
    const verb = full.split(" in Claude Code")[0];
    expect(full).toMatch(/ in Claude Code · \d\.\dk\/min$/);
    expect(await shownLine(page, line)).toBe(`${verb} · ${full.split(" · ")[1]}`);
    await widen(page, 700);
    expect(await shownLine(page, line)).toBe(full);
    await widen(page, 260);
    expect(await shownLine(page, line)).not.toBe(full);
  });
});

describe("your row", () => {
  it("in a browser tab without a tracker reads — and not tracked in the browser", async () => {
    const page = await board({});
    expect(await texts(page, ".ks-mine .ks-row-score")).toEqual(["—"]);
    expect(await texts(page, ".ks-mine .ks-row-when")).toEqual(["not tracked in the browser"]);
  });

  it.each([
    [{ invisible: true }, "Invisible", "offline"],
    [{ invisible: true, statusMessage: "heads down" }, "heads down", "offline"],
    [{ away: true }, "Away", "idle"],
    [{ quiet: true }, "Quiet", "online"],
    [{}, "Set a status", "online"],
  ])("with %j reads %s", async (flags, line, glyph) => {
    const page = await board({ mine: 0 });
    await page.evaluate((f) => window.harness.set({ me: { ...window.harness.store.getState().me!, ...f } }), flags);
    await settle(page);
    expect(await page.getAttribute(".ks-me-status .ks-row-sub", "title")).toBe(line);
    expect(await page.$(`.ks-presence-button [data-status=${glyph}], .ks-presence-button [data-state=${glyph}]`)).not.toBeNull();
  });

  it("typing a status and clicking the dot saves it before the menu opens; 80 characters at most", async () => {
    const page = await board({ mine: 0 });
    await page.click(".ks-me-status");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Your status message");
    await page.keyboard.type("x".repeat(90));
    expect((await page.inputValue(".ks-me-edit")).length).toBe(80);
    await page.fill(".ks-me-edit", "shipping");
    await page.click(".ks-presence-button");
    await settle(page);
    expect(await page.$(".ks-me-edit")).toBeNull();
    expect(await page.getAttribute(".ks-me-status .ks-row-sub", "title")).toBe("shipping");
    expect(await page.$(".ks-availability-menu")).not.toBeNull();
  });

  it("Enter saves; Escape closes the emoji picker first, then the editor, and the island stays open", async () => {
    const page = await board({ view: "Island", mine: 0 });
    await page.click(".ks-me-status");
    await page.fill(".ks-me-edit", "reviewing");
    await page.click(".ks-emoji-choice");
    await page.waitForSelector(".ks-emoji-picker.ks-below .ks-emoji-tabs");
    expect(await page.evaluate(() => document.activeElement?.className)).toContain("ks-me-edit");
    await page.keyboard.press("Escape");
    expect(await page.$(".ks-emoji-picker")).toBeNull();
    expect(await page.$(".ks-me-edit")).not.toBeNull();
    await page.keyboard.press("Escape");
    expect(await page.$(".ks-me-edit")).toBeNull();
    expect(await page.getAttribute(".ks-root", "data-mode")).toBe("list");
    await page.click(".ks-me-status");
    await page.fill(".ks-me-edit", "  writing   tests ");
    await page.keyboard.press("Enter");
    await settle(page);
    expect(await page.getAttribute(".ks-me-status .ks-row-sub", "title")).toBe("writing tests");
  });

  it("the emoji choice: search, pick, shown by your name, then Remove", async () => {
    const page = await board({ mine: 0 });
    await page.click(".ks-me-status");
    expect(await page.getAttribute(".ks-emoji-choice", "aria-label")).toBe("Add status emoji");
    await page.click(".ks-emoji-choice");
    await page.waitForSelector(".ks-emoji-tabs");
    expect(await page.$$eval(".ks-emoji-tab", (n) => n.map((x) => x.getAttribute("aria-label")))).toEqual([
      "Popular",
      "Smileys & People",
      "Animals & Nature",
      "Food & Drink",
      "Travel & Places",
      "Activities",
      "Objects",
      "Symbols",
      "Flags",
    ]);
    expect(await texts(page, ".ks-emoji-foot")).toEqual(["Pick one to show by your name"]);
    await page.fill(".ks-emoji-search", "fire");
    expect(await texts(page, ".ks-emoji-cell")).toContain("🔥");
    expect((await texts(page, ".ks-emoji-cell"))[0]).toBe("🔥");
    expect(await texts(page, ".ks-emoji-code")).toEqual([":fire:"]);
    await page.fill(".ks-emoji-search", "zzqqxx");
    expect(await texts(page, ".ks-emoji-empty")).toEqual(["No emoji for “zzqqxx”"]);
    await page.fill(".ks-emoji-search", "fire");
    await page.click(".ks-emoji-cell >> nth=0");
    await settle(page);
    expect(await page.$(".ks-emoji-picker")).toBeNull();
    expect(await page.getAttribute(".ks-emoji-choice", "aria-label")).toBe("Status emoji 🔥, change it");
    await page.keyboard.press("Escape");
    expect(await page.getAttribute(".ks-mine .ks-name-emoji", "aria-label")).toBe("Status emoji 🔥");
    await page.click(".ks-me-status");
    await page.click(".ks-emoji-choice");
    await page.click(".ks-emoji-remove");
    await settle(page);
    expect(await page.getAttribute(".ks-emoji-choice", "aria-label")).toBe("Add status emoji");
  });
});

describe("the availability menu", () => {
  it("lists four choices with the current one checked; a choice sets it and closes the menu", async () => {
    const page = await board({ mine: 0 });
    expect(await page.getAttribute(".ks-presence-button", "aria-label")).toBe("What friends see: Available");
    await page.click(".ks-presence-button");
    expect(await page.getAttribute(".ks-presence-button", "aria-expanded")).toBe("true");
    expect(
      await page.$$eval(".ks-availability-row", (n) => n.map((x) => [x.textContent, x.getAttribute("aria-checked")])),
    ).toEqual([
      ["Available", "true"],
      ["Quietno alerts to friends", "false"],
      ["Awayuntil you turn it off", "false"],
      ["Invisiblefriends see you offline", "false"],
    ]);
    await page.click(".ks-availability-row >> text=Away");
    await settle(page);
    expect(await page.$(".ks-availability-menu")).toBeNull();
    expect(await page.getAttribute(".ks-presence-button", "aria-label")).toBe("What friends see: Away");
    expect(await page.getAttribute(".ks-me-status .ks-row-sub", "title")).toBe("Away");
    await page.click(".ks-presence-button");
    await page.click(".ks-presence-button");
    expect(await page.$(".ks-availability-menu")).toBeNull();
  });
});

describe("the head", () => {
  it("names its buttons; the island's has Collapse, the sidebar's does not and has no grip", async () => {
    const page = await board({ view: "Island", mine: 0 });
    const names = () => page.$$eval(".ks-head button", (n) => n.map((x) => x.getAttribute("aria-label")));
    expect(await names()).toEqual(["Mute sounds", "Leaderboard", "Add a friend", "Settings", "Collapse Ambrel"]);
    await page.click(".ks-head button >> nth=0");
    expect(await names()).toEqual(["Turn sounds on", "Leaderboard", "Add a friend", "Settings", "Collapse Ambrel"]);
    expect(await page.$(".ks-grip")).not.toBeNull();
    const side = await board({ mine: 0, props: { sidebar: true } });
    expect((await side.$$eval(".ks-head button", (n) => n.map((x) => x.getAttribute("aria-label")))).at(-1)).toBe("Settings");
    expect(await side.$(".ks-grip")).toBeNull();
    // The island's list starts under the notch; the sidebar has no notch above its 56 px head.
    const [list, head] = await side.$$eval(".ks-list, .ks-head", (n) =>
      n.map((x) => x.getBoundingClientRect().toJSON() as DOMRect),
    );
    expect(head.top).toBe(list.top);
    expect(head.height).toBe(56);
  });
});

describe("the grip", () => {
  const MANY: Person[] = "abcdefghij".split("").map((c) => ({ id: `f${c}`, name: `Friend ${c}` }));

  it("drags within the list's bounds, steps by 44 with the arrows, and fits again on a double-click", async () => {
    const page = await board({ view: "Island", mine: 0, friends: MANY });
    const height = async () => (await measure(page, ".ks-island")).height;
    const fitted = await height();
    const grip = (await page.$(".ks-grip"))!;
    const box = (await grip.boundingBox())!;
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    expect(await page.evaluate(() => window.harness.records("onResizing"))).toEqual([]);
    await page.mouse.move(x, y - 600, { steps: 4 });
    await settle(page);
    expect(await height()).toBe(191);
    expect(await page.getAttribute(".ks-grip", "class")).toContain("ks-active");
    expect(await page.getAttribute(".ks-island", "class")).toContain("ks-resizing");
    await page.mouse.move(x, y + 900, { steps: 4 });
    await settle(page);
    expect(await height()).toBe(fitted);
    await page.mouse.up();
    // Back over the island, so leaving it does not fold the list meanwhile.
    await page.mouse.move(x, 60);
    await settle(page);
    expect(await page.getAttribute(".ks-island", "class")).not.toContain("ks-resizing");
    await page.evaluate(() => window.harness.store.setListHeight(300));
    await settle(page);
    await page.focus(".ks-grip");
    await page.keyboard.press("ArrowDown");
    await settle(page);
    expect(await height()).toBe(344);
    expect(await page.getAttribute(".ks-grip", "aria-valuenow")).toBe("344");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("ArrowUp");
    await settle(page);
    expect(await height()).toBe(256);
    await page.dblclick(".ks-grip");
    await settle(page);
    expect(await height()).toBe(fitted);
    expect(await page.evaluate(() => window.harness.store.getState().listHeight)).toBeNull();
    expect((await bridgeCalls(page, "setIslandSize")).at(-1)).toEqual(windowAround(400, fitted));
  });
});
