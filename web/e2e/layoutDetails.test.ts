import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { useBrowser } from "./browser";

const browser = useBrowser();

async function scene(name: string, viewport = { width: 1100, height: 800 }): Promise<Page> {
  const page = await browser.page(viewport);
  await page.evaluate((n) => window.harness.play(n), name);
  return page;
}

type Rect = { left: number; top: number; right: number; bottom: number; width: number; height: number };
const rect = (page: Page, selector: string): Promise<Rect> =>
  page.$eval(selector, (el) => {
    const r = el.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
  });

describe("what a message shows", () => {
  it.each([
    ["a text", "chat text", "t1"],
    ["big emoji", "chat text", "t3"],
    ["your message", "chat text", "t2"],
    ["a picture", "chat pictures", "p4"],
    ["a voice note", "chat voice notes", "v1"],
  ])("%s slides with the swipe, toward the middle", async (_name, name, id) => {
    const page = await scene(name);
    const area = `[data-msg="${id}"] > .ks-react-at`;
    const before = await rect(page, area);
    await page.$eval(`[data-msg="${id}"]`, (el) => {
      const own = el.classList.contains("ks-own");
      (el as HTMLElement).style.setProperty("--ks-swipe", own ? "-40" : "40");
    });
    const after = await rect(page, area);
    const own = await page.$eval(`[data-msg="${id}"]`, (el) => el.classList.contains("ks-own"));
    expect(after.left - before.left).toBeCloseTo(own ? -40 : 40, 0);
  });

  it.each([
    ["in the pane", "chat pictures", { p1: [80, 60], p2: [280, 70], p3: [77, 308], p4: [280, 210] }],
    ["in the island", "island chat pictures", { p1: [80, 60], p2: [200, 50], p3: [55, 220], p4: [200, 150] }],
  ])("pictures %s are drawn at their box's size, the box at the picture's shape", async (_name, name, sizes) => {
    const page = await scene(name);
    for (const [id, [w, h]] of Object.entries(sizes)) {
      await page.$eval(`[data-msg="${id}"] .ks-pic`, (el) => el.scrollIntoView({ block: "center" }));
      const box = await rect(page, `[data-msg="${id}"] .ks-pic`);
      const img = await rect(page, `[data-msg="${id}"] .ks-pic img`);
      expect([id, Math.round(box.width), Math.round(box.height)]).toEqual([id, w, h]);
      expect([id, Math.round(img.width), Math.round(img.height)]).toEqual([id, w, h]);
    }
  });

  it("the hover buttons stand beside the bubble, and each time line is nearer its own bubble than the next", async () => {
    const page = await scene("chat text");
    await page.hover('[data-msg="t1"] .ks-bubble');
    const bubble = await rect(page, '[data-msg="t1"] .ks-bubble');
    const react = await rect(page, '[data-msg="t1"] .ks-react-btn:not(.ks-reply-btn)');
    const reply = await rect(page, '[data-msg="t1"] .ks-reply-btn');
    for (const button of [react, reply]) {
      expect(button.left).toBeGreaterThanOrEqual(bubble.right);
      expect(button.top).toBeGreaterThanOrEqual(bubble.top - 4);
      expect(button.bottom).toBeLessThanOrEqual(bubble.bottom + 4);
    }
    expect(await page.$eval('[data-msg="t1"] .ks-react-btn', (el) => getComputedStyle(el).opacity)).toBe("1");
    const time = await rect(page, '[data-msg="t1"] .ks-time');
    const next = await rect(page, '[data-msg="t2"] .ks-bubble');
    expect(time.top - bubble.bottom).toBeLessThan(next.top - time.bottom);
  });
});

describe("the font stacks", () => {
  it.each(["--ks-font", "--ks-mono"])("%s draws emoji in colour and keeps the text font's blanks and digits", async (token) => {
    const page = await scene("chat text");
    const drawn = await page.evaluate(async (name) => {
      const stack = getComputedStyle(document.querySelector(".ks-root")!).getPropertyValue(name);
      await document.fonts.load(`40px ${stack}`, "❤️");
      const canvas = document.createElement("canvas");
      canvas.width = canvas.height = 60;
      const g = canvas.getContext("2d")!;
      g.font = `40px ${stack}`;
      g.textBaseline = "top";
      g.fillText("❤️", 5, 5);
      const data = g.getImageData(0, 0, 60, 60).data;
      let red = 0;
      for (let i = 0; i < data.length; i += 4) if (data[i] > 180 && data[i + 1] < 90 && data[i + 3] > 200) red++;
      const plain = name === "--ks-mono" ? "monospace" : "sans-serif";
      const width = (font: string) => {
        g.font = `20px ${font}`;
        return g.measureText(" 1 2 ").width;
      };
      return { red, blanks: width(stack) === width(plain) };
    }, token);
    expect(drawn.red).toBeGreaterThan(100);
    expect(drawn.blanks).toBe(true);
  });
});

describe("texts side by side keep apart", () => {
  it.each([
    [
      "a friend's rank and score",
      "messenger list",
      '[data-friend="bo"] .ks-rank',
      '[data-friend="bo"] .ks-row-score > span:last-child',
    ],
    [
      "the board caption's two texts",
      "board global week, you far down",
      ".ks-board-caption > span:first-child",
      ".ks-board-caption > span:last-child",
    ],
  ])("%s", async (_name, name, left, right) => {
    const page = await scene(name);
    const a = await rect(page, left);
    const b = await rect(page, right);
    const apart = b.left - a.right >= 4 || b.top >= a.bottom;
    expect(apart, `${JSON.stringify(a)} then ${JSON.stringify(b)}`).toBe(true);
  });
});

describe("the find-friends options", () => {
  it.each([
    ["phone", { width: 390, height: 844 }],
    ["wide", { width: 1100, height: 800 }],
  ])("at %s width keep a small icon box and their title on one line", async (_name, viewport) => {
    const page = await scene("find friends", viewport);
    const tile = await rect(page, ".ks-option .ks-tile");
    const option = await rect(page, ".ks-option");
    const title = await page.$eval(".ks-option b", (el) => {
      const range = document.createRange();
      range.selectNodeContents(el);
      return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
    });
    expect([tile.width, tile.height]).toEqual([32, 32]);
    expect(option.width - tile.width).toBeGreaterThan(200);
    expect(title).toBe(1);
  });
});

describe("the tapback picker with a mouse", () => {
  it.each([
    ["on your message offers Edit and Delete, not the touch screen's Reply and Copy", "t2", ["Edit", "Delete"]],
    ["on a friend's message has no action row", "t5", []],
  ])("%s", async (_name, id, shown) => {
    const page = await scene("chat text");
    await page.hover(`[data-msg="${id}"] .ks-bubble`);
    await page.click(`[data-msg="${id}"] .ks-react-btn:not(.ks-reply-btn)`);
    await page.waitForSelector(".ks-tapback-picker");
    const visible = await page.$$eval(".ks-tap-actions > button", (nodes) =>
      nodes.filter((n) => n.getClientRects().length > 0).map((n) => n.textContent?.trim()),
    );
    expect(visible).toEqual(shown);
  });
});

describe("fields and edges", () => {
  it.each([
    ["phone", { width: 390, height: 844 }],
    ["wide", { width: 1100, height: 800 }],
  ])("at %s width each sign-in card's field is 36 px high and its button 34 px", async (_name, viewport) => {
    for (const name of ["sign-in email", "sign-in code", "sign-in name"]) {
      const page = await scene(name, viewport);
      const field = await rect(page, ".ks-onb .ks-field");
      const button = await rect(page, ".ks-onb .ks-primary");
      expect([name, field.height, button.height]).toEqual([name, 36, 34]);
    }
  });

  it("the status editor is a field like the others: its ground, border and rounded corners, blue while focused", async () => {
    const page = await scene("island list with the status picker");
    const look = (selector: string) =>
      page.$eval(selector, (el) => {
        const s = getComputedStyle(el);
        return {
          background: s.backgroundColor,
          border: `${s.borderTopWidth} ${s.borderTopStyle}`,
          rounded: parseFloat(s.borderTopLeftRadius) >= 6,
        };
      });
    await page.$eval(".ks-root", (root) => {
      const probe = document.createElement("input");
      probe.className = "ks-field ks-small ks-probe";
      root.append(probe);
    });
    expect(await page.evaluate(() => document.activeElement?.classList.contains("ks-me-edit"))).toBe(true);
    expect(await look(".ks-me-edit")).toEqual(await look(".ks-probe"));
    expect(await page.$eval(".ks-me-edit", (el) => getComputedStyle(el).borderTopColor)).toBe("rgb(90, 176, 255)");
    const row = await rect(page, ".ks-row.ks-mine");
    const editor = await rect(page, ".ks-me-edit");
    expect(editor.top).toBeGreaterThanOrEqual(row.top);
    expect(editor.bottom).toBeLessThanOrEqual(row.bottom);
  });

  it.each([
    ["phone", { width: 390, height: 844 }],
    ["wide", { width: 1100, height: 800 }],
  ])("at %s width settings' titles, rows, help lines, account items and panels start at one left edge", async (_n, viewport) => {
    const page = await scene("settings", viewport);
    const edges = await page.$$eval(".ks-set-section > *", (items) =>
      items.map((el) => {
        const s = getComputedStyle(el);
        // A box that draws its ground or border starts where it is drawn; anything else where its content starts.
        const boxed = s.backgroundColor !== "rgba(0, 0, 0, 0)" || parseFloat(s.borderLeftWidth) > 0;
        const range = document.createRange();
        range.selectNodeContents(el);
        const left = boxed ? el.getBoundingClientRect().left : range.getBoundingClientRect().left;
        return `${Math.round(left)} ${(el.textContent ?? "").trim().slice(0, 24)}`;
      }),
    );
    const first = edges[0].split(" ")[0];
    expect(edges.filter((edge) => edge.split(" ")[0] !== first)).toEqual([]);
    expect(edges.length).toBeGreaterThan(12);
  });
});
