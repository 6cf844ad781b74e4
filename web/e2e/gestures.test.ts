import type { CDPSession, Page } from "playwright-core";
import { afterEach, describe, expect, it } from "vitest";
import { settle, useBrowser } from "./browser";
import { openChat } from "./chatPage";

const browser = useBrowser();
let cdp: CDPSession | null = null;

afterEach(async () => {
  await cdp?.detach();
  cdp = null;
});

/** Ann's chat with six messages: m0 and m3 are yours, the others hers, m5 the newest. */
async function chat(): Promise<Page> {
  const page = await browser.page({ width: 600, height: 600 });
  await openChat(page, 6, { height: 560 });
  return page;
}

/** The centre of a message's bubble area. */
async function centreOf(page: Page, id: string): Promise<{ x: number; y: number }> {
  const box = (await page.locator(`[data-msg="${id}"] .ks-react-at`).boundingBox())!;
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

/** One finger on the screen, through the browser's own input protocol. */
async function finger(page: Page) {
  cdp = await page.context().newCDPSession(page);
  await cdp.send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 1 });
  const session = cdp;
  const touch = (type: "touchStart" | "touchMove" | "touchEnd", x: number, y: number) =>
    session.send("Input.dispatchTouchEvent", { type, touchPoints: type === "touchEnd" ? [] : [{ x, y }] });
  return {
    down: (x: number, y: number) => touch("touchStart", x, y),
    /** Moves in steps of at most 5 px, the way a finger reports. */
    async move(from: { x: number; y: number }, dx: number, dy: number) {
      const steps = Math.max(1, Math.ceil(Math.hypot(dx, dy) / 5));
      for (let i = 1; i <= steps; i++) await touch("touchMove", from.x + (dx * i) / steps, from.y + (dy * i) / steps);
    },
    up: () => touch("touchEnd", 0, 0),
  };
}

/** The reply chip's caption, without the quote. */
const replyingTo = (page: Page) =>
  page.evaluate(() => {
    const chip = document.querySelector(".ks-replying");
    if (!chip) return null;
    return chip.textContent!.replace(chip.querySelector(".ks-quote-text")?.textContent ?? "", "");
  });
/** Waits until the message's bubble has moved by `offset` (a number as the style holds it). */
const movedTo = (page: Page, id: string, offset: string) =>
  page.waitForFunction(
    ([i, o]) => document.querySelector<HTMLElement>(`[data-msg="${i}"]`)?.style.getPropertyValue("--ks-swipe") === o,
    [id, offset] as const,
  );
const offsetOf = (page: Page, id: string) =>
  page.$eval(`[data-msg="${id}"]`, (el) => (el as HTMLElement).style.getPropertyValue("--ks-swipe"));
const pause = (ms: number) => new Promise((done) => setTimeout(done, ms));

describe("holding a message with a finger", () => {
  it("opens the picker growing out of the finger's spot after the hold", async () => {
    const page = await chat();
    const f = await finger(page);
    const at = await centreOf(page, "m4");
    await f.down(at.x, at.y);
    const picker = await page.waitForSelector('[data-msg="m4"] .ks-tapback-picker');
    await f.up();
    const origin = await picker.evaluate((el) => {
      const box = el.getBoundingClientRect();
      return { left: box.left, originX: parseFloat(getComputedStyle(el).transformOrigin) };
    });
    expect(Math.abs(origin.left + origin.originX - at.x)).toBeLessThanOrEqual(1);
  });

  it("moved 9 px during the hold opens nothing", async () => {
    const page = await chat();
    const f = await finger(page);
    // Another message than the last test's, so that the two taps don't make a double tap.
    const at = await centreOf(page, "m2");
    await f.down(at.x, at.y);
    await f.move(at, 0, 9);
    // Well past the hold time.
    await pause(900);
    await f.up();
    await settle(page);
    expect(await page.$(".ks-tapback-picker")).toBeNull();
  });
});

describe("swiping a message with a finger", () => {
  it.each([
    ["40 px released doesn't reply", 40, "40", null],
    ["60 px replies, the bubble having moved 57.2", 60, "57.2", "Replying to Ann"],
    ["200 px moves the bubble only 84", 200, "84", "Replying to Ann"],
  ])("%s", async (_name, travel, offset, reply) => {
    const page = await chat();
    const f = await finger(page);
    const at = await centreOf(page, "m4");
    await f.down(at.x, at.y);
    await f.move(at, travel, 0);
    await movedTo(page, "m4", offset);
    await f.up();
    await settle(page);
    expect(await offsetOf(page, "m4")).toBe("");
    expect(await replyingTo(page)).toBe(reply);
  });

  it.each([
    ["8 sideways and 30 down is a scroll", "m4", 8, 30],
    ["your own message swiped to the right", "m3", 70, 0],
  ])("%s never swipes", async (_name, id, dx, dy) => {
    const page = await chat();
    const f = await finger(page);
    const at = await centreOf(page, id);
    await f.down(at.x, at.y);
    await f.move(at, dx, dy);
    await settle(page);
    expect(await page.$("[data-dragging]")).toBeNull();
    await f.up();
    await settle(page);
    expect(await replyingTo(page)).toBeNull();
  });

  it("your own message swiped to the left replies to yourself", async () => {
    const page = await chat();
    const f = await finger(page);
    const at = await centreOf(page, "m3");
    await f.down(at.x, at.y);
    await f.move(at, -70, 0);
    await movedTo(page, "m3", "-60.2");
    await f.up();
    await settle(page);
    expect(await replyingTo(page)).toBe("Replying to yourself");
  });
});

describe("swiping on a trackpad", () => {
  /**
   * One sideways wheel event over a message; a negative delta moves the content right, toward the fingers.
   * One event, because a pause of 120 ms between events would end the swipe on a busy machine.
   */
  async function flick(page: Page, id: string, deltaX: number, deltaY = 0) {
    const at = await centreOf(page, id);
    await page.mouse.move(at.x, at.y);
    await page.mouse.wheel(deltaX, deltaY);
  }

  it("a swipe past the commit distance replies once the gesture pauses, and the bubble eases back", async () => {
    const page = await chat();
    await flick(page, "m4", -70);
    await page.waitForSelector(".ks-replying");
    expect(await replyingTo(page)).toBe("Replying to Ann");
    expect(await offsetOf(page, "m4")).toBe("");
  });

  it.each([
    ["an upright scroll", -10, 40],
    ["a swipe away from the middle", 70, 0],
  ])("%s never swipes", async (_name, deltaX, deltaY) => {
    const page = await chat();
    await flick(page, "m4", deltaX, deltaY);
    await settle(page);
    expect(await page.$("[data-dragging]")).toBeNull();
    // Past the pause that would end a swipe.
    await pause(300);
    expect(await replyingTo(page)).toBeNull();
  });

  it("a pinch (Control held) never swipes", async () => {
    const page = await chat();
    await page.keyboard.down("Control");
    await flick(page, "m4", -70);
    await page.keyboard.up("Control");
    await settle(page);
    expect(await page.$("[data-dragging]")).toBeNull();
  });
});
