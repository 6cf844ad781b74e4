import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { settle, useBrowser } from "./browser";
import { openChat } from "./chatPage";

// A file of its own: the touch tests leave the shared page without hover, which widens the picker.
const browser = useBrowser();

/** Ann's chat with `count` messages: every third from m0 on is yours, the others hers. */
async function chat(count: number): Promise<Page> {
  const page = await browser.page({ width: 600, height: 600 });
  await openChat(page, count, { height: 560 });
  return page;
}

describe("the tapback picker's placement", () => {
  async function pickerAt(page: Page, id: string, fx: number) {
    const area = (await page.locator(`[data-msg="${id}"] .ks-react-at`).boundingBox())!;
    await page.mouse.click(area.x + fx * area.width, area.y + area.height / 2, { button: "right" });
    const picker = await page.waitForSelector(`[data-msg="${id}"] .ks-tapback-picker`);
    await settle(page);
    const box = (await picker.boundingBox())!;
    const list = (await page.locator(".ks-msgs").boundingBox())!;
    return { area, box, list };
  }

  it("opened from a bubble at the top of the list it drops under its anchor", async () => {
    // Enough messages that the top is far from the bottom: within 40 px of it the list would follow the
    // bottom as the picker opens.
    const page = await chat(12);
    await page.$eval(".ks-msgs", (el) => (el.scrollTop = 0));
    const { area, box } = await pickerAt(page, "m0", 0.5);
    expect(box.y).toBeGreaterThanOrEqual(area.y + area.height + 6 - 1);
  });

  it("opened at the right edge it stays 4 px inside the list, above the bubble", async () => {
    const page = await chat(6);
    const { area, box, list } = await pickerAt(page, "m3", 0.98);
    expect(Math.abs(list.x + list.width - 4 - (box.x + box.width))).toBeLessThanOrEqual(1);
    expect(box.y + box.height).toBeLessThanOrEqual(area.y - 6 + 1);
  });
});
