import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { mount, useBrowser } from "./browser";

const browser = useBrowser();

async function box(): Promise<Page> {
  const page = await browser.page();
  await page.evaluate(() => localStorage.clear());
  await mount(page, { view: "EmojiBox", bridge: false });
  await page.focus("[aria-label=Message]");
  return page;
}

const texts = (page: Page, selector: string) => page.$$eval(selector, (nodes) => nodes.map((n) => n.textContent?.trim() ?? ""));
const caret = (page: Page) =>
  page.$eval("[aria-label=Message]", (n) => [(n as HTMLInputElement).value, (n as HTMLInputElement).selectionStart]);
const tableLoaded = (page: Page) =>
  page.evaluate(() => performance.getEntriesByType("resource").some((entry) => entry.name.includes("emoji-table")));

describe("the composer's shortcodes", () => {
  // First in the file: the page has not loaded the table yet.
  it("the table is fetched on the first colon, not with the page", async () => {
    const page = await box();
    expect(await tableLoaded(page)).toBe(false);
    await page.keyboard.type("hi");
    expect(await tableLoaded(page)).toBe(false);
    await page.keyboard.type(" :");
    await page.waitForFunction(() => performance.getEntriesByType("resource").some((e) => e.name.includes("emoji-table")));
  });

  it("suggests for ':fir' in score order; the arrows wrap and Tab takes the highlighted one", async () => {
    const page = await box();
    await page.keyboard.type("hi :fir");
    await page.waitForSelector("[role=listbox][aria-label=Emoji]");
    const options = await texts(page, "[role=option] .ks-emoji-glyph");
    expect(options).toEqual(["🔥", "🎆", "🧑‍🚒", "🚒", "🧨", "🧯"]);
    expect((await texts(page, "[role=option] .ks-emoji-code"))[0]).toBe(":fire:");
    expect(await texts(page, ".ks-emoji-hint")).toEqual(["Tab to insert"]);
    const highlighted = () => page.$$eval("[role=option]", (n) => n.findIndex((x) => x.getAttribute("aria-selected") === "true"));
    expect(await highlighted()).toBe(0);
    await page.keyboard.press("ArrowUp");
    expect(await highlighted()).toBe(5);
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    expect(await highlighted()).toBe(1);
    await page.keyboard.press("Tab");
    expect(await caret(page)).toEqual(["hi 🎆 ", 6]);
    expect(await page.$("[role=listbox]")).toBeNull();
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Message");
  });

  it("Escape hides the suggestions until the shortcode changes; Enter takes one instead of sending", async () => {
    const page = await box();
    await page.keyboard.type(":fi");
    await page.waitForSelector("[role=listbox]");
    await page.keyboard.press("Escape");
    expect(await page.$("[role=listbox]")).toBeNull();
    await page.keyboard.type("r");
    await page.waitForSelector("[role=listbox]");
    await page.keyboard.press("Enter");
    expect(await caret(page)).toEqual(["🔥 ", 3]);
    expect(await page.evaluate(() => window.harness.records("send"))).toEqual([]);
  });

  it("a typed-out ':fire:' becomes its emoji at once; '10:30:' stays", async () => {
    const page = await box();
    await page.keyboard.type("so :fire:");
    await page.waitForFunction(() => (document.querySelector("[aria-label=Message]") as HTMLInputElement).value === "so 🔥");
    expect(await caret(page)).toEqual(["so 🔥", 5]);
    await page.keyboard.type(" at 10:30:");
    expect(await caret(page)).toEqual(["so 🔥 at 10:30:", 15]);
  });

  it("a ':wave:' closed before the table has loaded becomes its emoji when the table arrives", async () => {
    const page = await browser.page();
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    await page.route(/emoji-table/, async (route) => {
      await held;
      await route.continue();
    });
    // A fresh page, whose table is still to come.
    await page.reload();
    await page.waitForFunction(() => window.harness !== undefined);
    try {
      const page = await box();
      await page.keyboard.type("welcome :wave:", { delay: 30 });
      expect(await caret(page)).toEqual(["welcome :wave:", 14]);
      release();
      await page.waitForFunction(
        () => (document.querySelector("[aria-label=Message]") as HTMLInputElement).value !== "welcome :wave:",
      );
      expect(await caret(page)).toEqual(["welcome 👋", 10]);
    } finally {
      release();
      await page.unroute(/emoji-table/);
    }
  });
});

describe("the composer's picker", () => {
  it("keeps the focus in the box, inserts at the caret, stays open, and Recent leads next time", async () => {
    const page = await box();
    await page.keyboard.type("ab");
    await page.keyboard.press("ArrowLeft");
    await page.click(".ks-emoji-btn");
    await page.waitForSelector(".ks-emoji-picker[role=dialog][aria-label=Emoji] .ks-emoji-tabs");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Message");
    expect(await page.getAttribute(".ks-emoji-tab >> nth=0", "aria-label")).toBe("Popular");
    expect((await texts(page, ".ks-emoji-section"))[0]).toBe("Popular");
    await page.fill(".ks-emoji-search", "rocket");
    await page.click(".ks-emoji-cell >> nth=0");
    expect(await caret(page)).toEqual(["a🚀b", 3]);
    expect(await page.$(".ks-emoji-picker")).not.toBeNull();
    await page.keyboard.press("Escape");
    expect(await page.$(".ks-emoji-picker")).toBeNull();
    await page.click(".ks-emoji-btn");
    await page.waitForSelector(".ks-emoji-tabs");
    expect(await page.getAttribute(".ks-emoji-tab >> nth=0", "aria-label")).toBe("Recent");
    const recent = await page.$eval(".ks-emoji-cells", (n) => [...n.children].map((c) => c.textContent));
    expect(recent.length).toBe(20);
    expect(recent.slice(0, 2)).toEqual(["🚀", "😂"]);
    expect(await page.evaluate(() => localStorage.getItem("kestrune.emoji.recent"))).toBe(JSON.stringify(["🚀"]));
  });

  it("a skin tone applies to the cells and is kept; Enter in the search picks the first result and closes", async () => {
    const page = await box();
    await page.click(".ks-emoji-btn");
    await page.waitForSelector(".ks-emoji-tabs");
    await page.click("[aria-label='Skin tone']");
    expect(await page.$$eval(".ks-emoji-tone", (n) => n.map((x) => x.getAttribute("aria-label")))).toEqual([
      "Default skin tone",
      "Light skin tone",
      "Medium-light skin tone",
      "Medium skin tone",
      "Medium-dark skin tone",
      "Dark skin tone",
    ]);
    await page.click("[aria-label='Medium skin tone']");
    expect(await page.evaluate(() => localStorage.getItem("kestrune.emoji.tone"))).toBe("3");
    await page.fill(".ks-emoji-search", "thumbs up");
    await page.keyboard.press("Enter");
    expect(await caret(page)).toEqual(["👍\u{1F3FD}", 4]);
    expect(await page.$(".ks-emoji-picker")).toBeNull();
  });
});
