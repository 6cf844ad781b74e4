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
