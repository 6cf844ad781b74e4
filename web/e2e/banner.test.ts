import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { bridgeCalls, measure, mount, settle, useBrowser, windowAround } from "./browser";

const browser = useBrowser();
const ROOM = "!room-ann";

/** Ann's messages after one of yours; the last `unread` of them arrive as unread, the newest live. */
async function alert(texts: string[], unread = texts.length): Promise<Page> {
  const page = await browser.page();
  await mount(page, { view: "Island" });
  await page.evaluate(
    ([room, list, count]) => {
      const h = window.harness;
      h.h.live.hello({ friends: [h.fixtures.friendLive("ann", { displayName: "Ann Lee" })] });
      const now = Date.now();
      const message = (id: string, text: string, own = false) => ({
        id,
        kind: "text" as const,
        text,
        own,
        ts: now,
        pending: false,
        failed: false,
      });
      const messages = [message("mine", "Are you there?", true), ...list.map((text, i) => message(`m${i}`, text))];
      h.h.chat.events.messages(room, messages);
      h.h.chat.events.unread(room, count);
      h.h.chat.events.incoming(room, messages.at(-1)!);
      // The banner stays while the test reads it.
      h.store.engageBanner();
    },
    [ROOM, texts, unread] as const,
  );
  await settle(page);
  return page;
}

const shown = (page: Page) => page.$$eval(".ks-banner-text", (nodes) => nodes.map((n) => n.textContent));
const count = (page: Page) => page.$$eval(".ks-banner-head .ks-mono", (nodes) => nodes.map((n) => n.textContent));
const state = (page: Page) => page.evaluate(() => window.harness.store.getState());

describe("the message banner", () => {
  it("shows the unread messages oldest first, with the count, and the island fits them", async () => {
    const page = await alert(["one", "two", "three"]);
    expect((await state(page)).mode).toBe("message");
    expect(await shown(page)).toEqual(["one", "two", "three"]);
    expect(await count(page)).toEqual(["3 new"]);
    const banner = await measure(page, ".ks-banner");
    const island = await measure(page, ".ks-island");
    expect(island.width).toBe(440);
    expect(island.height).toBe(Math.max(148, Math.ceil(banner.height)));
    expect((await bridgeCalls(page, "setIslandSize")).at(-1)).toEqual(windowAround(440, island.height));
    expect(await page.getAttribute(".ks-banner-head > button", "aria-label")).toBe("Open chat with Ann Lee");
    expect(await page.getAttribute(".ks-banner-msgs", "aria-label")).toBe("Open chat with Ann Lee");
  });

  it("a message banner with an unread count of 0 still counts 1", async () => {
    const page = await alert(["only"], 0);
    expect([await shown(page), await count(page)]).toEqual([["only"], ["1 new"]]);
  });

  it("many messages scroll inside 168 pixels, at the bottom, with the top faded", async () => {
    const long = "A long line of text that wraps across the banner's width and goes on for a while.";
    const page = await alert(Array.from({ length: 8 }, (_, i) => `${i + 1}. ${long}`));
    const area = await page.$eval(".ks-banner-msgs", (n) => ({
      height: n.getBoundingClientRect().height,
      atBottom: Math.abs(n.scrollTop + n.clientHeight - n.scrollHeight) <= 1,
      classes: [...n.classList],
    }));
    expect(area.height).toBe(168);
    expect(area.atBottom).toBe(true);
    expect(area.classes).toContain("ks-faded");
    // Each message is clamped to two lines.
    const lines = await page.$eval(
      ".ks-banner-text",
      (n) => n.getBoundingClientRect().height / parseFloat(getComputedStyle(n).lineHeight),
    );
    expect(Math.round(lines)).toBe(2);

    await page.$eval(".ks-banner-msgs", (n) => {
      n.scrollTop = 0;
      n.dispatchEvent(new Event("scroll"));
    });
    await settle(page);
    expect(await page.$eval(".ks-banner-msgs", (n) => n.classList.contains("ks-faded"))).toBe(false);
  });

  it("sends a reply, clears the field, and ignores a blank one", async () => {
    const page = await alert(["hi"]);
    const input = page.locator("#ks-banner-input");
    expect(await input.getAttribute("placeholder")).toMatch(/^Reply to Ann, or hold .+ to talk$/);
    expect(await page.getByLabel("Reply to Ann").count()).toBe(1);
    await input.fill("   ");
    await input.press("Enter");
    await input.fill(" on my way ");
    await input.press("Enter");
    await settle(page);
    // The sent reply folds the banner; while it stays up its field is empty.
    expect(await page.$$eval("#ks-banner-input", (nodes) => nodes.map((n) => (n as HTMLInputElement).value))).not.toContain(
      " on my way ",
    );
    expect(await page.evaluate(() => window.harness.h.chat.sent)).toEqual([{ roomId: ROOM, text: "on my way" }]);
    expect(
      await page.evaluate(() => window.harness.h.chat.calls.filter(([name]) => name === "setTyping").length),
    ).toBeGreaterThan(0);
  });

  it("the nudge button nudges Ann, the dismiss button folds the banner", async () => {
    const page = await alert(["hi"]);
    await page.getByRole("button", { name: "Nudge Ann" }).press("Enter");
    await settle(page);
    expect(await page.evaluate(() => window.harness.h.chat.calls.filter(([name]) => name === "nudge"))).toEqual([
      ["nudge", ROOM],
    ]);
    await page.getByRole("button", { name: "Dismiss" }).press("Enter");
    expect((await state(page)).mode).toBe("rest");
  });

  it("Enter on the messages opens the chat", async () => {
    const page = await alert(["hi"]);
    await page.locator(".ks-banner-msgs").press("Enter");
    expect([(await state(page)).mode, (await state(page)).chatFriendId]).toEqual(["chat", "ann"]);
  });

  it("a tapback shows its one line and no count without unread messages", async () => {
    const page = await browser.page();
    await mount(page, { view: "Island" });
    await page.evaluate((room) => {
      const h = window.harness;
      h.h.live.hello({ friends: [h.fixtures.friendLive("ann", { displayName: "Ann Lee" })] });
      const mine = {
        id: "mine",
        kind: "text" as const,
        text: "lunch?",
        own: true,
        ts: Date.now(),
        pending: false,
        failed: false,
      };
      h.h.chat.events.messages(room, [mine]);
      h.h.chat.events.reaction?.(room, { key: "❤️", message: mine });
      h.store.engageBanner();
    }, ROOM);
    await settle(page);
    expect([await shown(page), await count(page)]).toEqual([["❤️ your message: “lunch?”"], []]);
  });

  it("while a voice reply to Ann is recorded from the banner, the recording row replaces the reply row", async () => {
    const page = await alert(["hi"]);
    await page.evaluate(() => window.harness.set({ recording: { friendId: "ann", via: "alert" } }));
    await settle(page);
    expect(await page.$("#ks-banner-input")).toBeNull();
    expect(await page.getAttribute(".ks-banner .ks-alert-rec", "aria-label")).toBe("Recording a voice reply to Ann");
    expect(await page.textContent(".ks-banner .ks-alert-rec .ks-rec-hint")).toBe("Let go to send");
  });

  it("reports its height when laid out and as it changes", async () => {
    const page = await browser.page();
    await mount(page, { view: "MessageBanner" });
    const empty = await page.evaluate(() => window.harness.records("onHeight"));
    await page.evaluate((room) => {
      const h = window.harness;
      h.h.live.hello({ friends: [h.fixtures.friendLive("ann", { displayName: "Ann Lee" })] });
      const msg = { id: "a", kind: "text" as const, text: "hello", own: false, ts: Date.now(), pending: false, failed: false };
      h.h.chat.events.messages(room, [msg]);
      h.h.chat.events.unread(room, 1);
      h.h.chat.events.incoming(room, msg);
    }, ROOM);
    await settle(page);
    const heights = await page.evaluate(() => window.harness.records("onHeight").map(([h]) => h as number));
    const banner = await measure(page, ".ks-banner");
    expect(empty).toHaveLength(1);
    expect(heights.at(-1)).toBe(Math.ceil(banner.height));
    expect(heights.every(Number.isInteger)).toBe(true);
  });
});
