import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { settle, useBrowser } from "./browser";
import { BACKFILL_PAUSE_MS } from "../src/ui/chat/scrolling";
import { DRAWN, LET_GO, REVEAL } from "../src/ui/chat/drawnRange";
import { openChat, ROOM } from "./chatPage";
import { installPictureTools } from "./pagePictures";

const browser = useBrowser();

/** Ann's chat open in the pane with `count` messages, the newest last; older history waits when `hasMore`. */
async function chat(count: number, { hasMore = false, ready = true } = {}): Promise<Page> {
  const page = await browser.page();
  await page.setViewportSize({ width: 600, height: 600 });
  return openChat(page, count, { hasMore, ready });
}

/** Replaces the room's messages with the current ones plus `added` newer (or `older` before them). */
async function grow(page: Page, added: number, older = 0) {
  await page.evaluate(
    ([room, more, before]) => {
      const h = window.harness;
      const now = Date.now();
      const current = h.store.getState().messages[room] ?? [];
      const make = (id: string) => ({
        id,
        kind: "text" as const,
        text: id,
        own: false,
        ts: now,
        pending: false,
        failed: false,
        eventId: `$${id}`,
      });
      const prefix = Array.from({ length: before }, (_, i) => make(`old${current.length}-${i}`));
      const suffix = Array.from({ length: more }, (_, i) => make(`new${current.length}-${i}`));
      h.h.chat.events.messages(room, [...prefix, ...current, ...suffix]);
    },
    [ROOM, added, older] as const,
  );
  await settle(page);
}

const metrics = (page: Page) =>
  page.$eval(".ks-msgs", (el) => ({ top: el.scrollTop, height: el.scrollHeight, client: el.clientHeight }));

async function scrollUpFromBottom(page: Page, by: number) {
  await page.$eval(".ks-msgs", (el, px) => (el.scrollTop = el.scrollHeight - el.clientHeight - px), by);
  await settle(page);
}

describe("the chat pane's message list", () => {
  it.each([
    ["39 px up follows a new message", 39, true],
    ["41 px up stays where it is", 41, false],
  ])("%s", async (_name, up, follows) => {
    const page = await chat(40);
    await scrollUpFromBottom(page, up);
    await grow(page, 1);
    const m = await metrics(page);
    expect(m.height - m.top - m.client < 1).toBe(follows);
  });

  it("scrolling near the top asks for older messages, and the one in view keeps its place as they come", async () => {
    const page = await chat(DRAWN - 5, { hasMore: true });
    const calls = () => page.evaluate(() => window.harness.h.chat.loadMoreCalls.length);
    const before = await calls();
    await page.$eval(".ks-msgs", (el) => (el.scrollTop = 59));
    await settle(page);
    expect(await calls()).toBe(before + 1);
    // Where the message in view stands, to within a pixel: the list scrolls by whole pixels.
    const at = await page.$eval('[data-msg="m5"]', (el) => el.getBoundingClientRect().top);
    const moved = async () => Math.abs((await page.$eval('[data-msg="m5"]', (el) => el.getBoundingClientRect().top)) - at);
    await grow(page, 0, 10);
    expect(await moved()).toBeLessThanOrEqual(1);
    // The rest of the page shows once decrypted, after the request has answered and its pause has passed.
    await page.waitForTimeout(BACKFILL_PAUSE_MS + 200);
    await grow(page, 0, 5);
    expect(await moved()).toBeLessThanOrEqual(1);
  });

  it("scrolled up, the message in view keeps its place when a picture of unknown size above it loads", async () => {
    const page = await chat(DRAWN - 5);
    // The message gives no size, so the picture's box grows once the picture has come.
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    await page.route("**/late-picture.svg", async (route) => {
      await held;
      const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="260" height="280"><rect width="260" height="280"/></svg>';
      await route.fulfill({ contentType: "image/svg+xml", body: svg });
    });
    await page.evaluate((room) => {
      const h = window.harness;
      const list = h.store.getState().messages[room].map((m) =>
        m.id === "m3"
          ? {
              ...m,
              kind: "image" as const,
              image: { mxc: "", mimetype: "image/svg+xml", name: "p.svg", localUrl: "/late-picture.svg" },
            }
          : m,
      );
      h.h.chat.events.messages(room, list);
    }, ROOM);
    await settle(page);
    await page.$eval('[data-msg="m20"]', (el) => el.scrollIntoView({ block: "center" }));
    await settle(page);
    const top = () => page.$eval('[data-msg="m20"]', (el) => el.getBoundingClientRect().top);
    const at = await top();
    release();
    await page.waitForFunction(() => (document.querySelector('[data-msg="m3"] img') as HTMLImageElement | null)?.complete);
    await settle(page);
    expect(Math.abs((await top()) - at)).toBeLessThanOrEqual(1);
  });

  it.each([
    ["in place, all at once", false, 0],
    ["in place, a few at a time between frames", false, 4],
    ["as a list built again, one message more each task, several to a frame", true, 0],
  ])("at the bottom, it stays there as the history decrypts %s and the bubbles grow", async (_n, rebuilt, pause) => {
    const page = await chat(24);
    await page.evaluate((room) => {
      const h = window.harness;
      const list = h.store.getState().messages[room];
      h.h.chat.events.messages(
        room,
        list.map((m) => ({ ...m, kind: "undecryptable" as const, text: "Couldn't decrypt this message" })),
      );
    }, ROOM);
    await settle(page);
    await page.$eval(".ks-msgs", (el) => (el.scrollTop = el.scrollHeight));
    await settle(page);
    await page.evaluate(
      async ([room, rebuild, frames]) => {
        const h = window.harness;
        const locked = h.store.getState().messages[room];
        const read = locked.map((m, i) => ({ ...m, kind: "text" as const, text: `${i}: ${"the locked words ".repeat(12)}` }));
        const task = () => new Promise((resolve) => setTimeout(resolve, 0));
        const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
        // Rebuilt, the list holds only the messages read so far; in place, the rest stay locked.
        const steps = rebuild ? read.length : Math.max(1, frames);
        for (let step = 1; step <= steps; step++) {
          const upTo = Math.round((read.length * step) / steps);
          h.h.chat.events.messages(room, rebuild ? read.slice(0, upTo) : [...read.slice(0, upTo), ...locked.slice(upTo)]);
          await (rebuild ? task() : frame());
        }
      },
      [ROOM, rebuilt, pause] as const,
    );
    await settle(page);
    const m = await metrics(page);
    expect(m.height).toBeGreaterThan(3 * m.client);
    expect(m.height - m.top - m.client).toBeLessThan(1);
  });

  it("with no more history nothing is asked for", async () => {
    const page = await chat(40, { hasMore: false });
    const before = await page.evaluate(() => window.harness.h.chat.loadMoreCalls.length);
    await page.$eval(".ks-msgs", (el) => (el.scrollTop = 0));
    await settle(page);
    expect(await page.evaluate(() => window.harness.h.chat.loadMoreCalls.length)).toBe(before);
  });

  it.each([
    [false, "Connecting…"],
    [true, "Say hi to Ann"],
  ])("an empty chat with chat ready %s reads %s", async (ready, text) => {
    const page = await chat(0, { ready });
    expect(await page.textContent(".ks-msgs")).toBe(text);
  });
});

describe("a long chat's list", () => {
  const drawnIds = (page: Page) => page.$$eval(".ks-msgs [data-msg]", (rows) => rows.map((row) => row.getAttribute("data-msg")));
  const loadMoreCalls = (page: Page) => page.evaluate(() => window.harness.h.chat.loadMoreCalls.length);

  it("draws the newest, the older ones as the top comes near (the one in view keeping its place), and asks for history only once every loaded one is drawn", async () => {
    const page = await chat(150, { hasMore: true });
    expect(await drawnIds(page)).toEqual(Array.from({ length: DRAWN }, (_, i) => `m${150 - DRAWN + i}`));
    const calls = await loadMoreCalls(page);
    const top = (id: string) => page.$eval(`[data-msg="${id}"]`, (el) => el.getBoundingClientRect().top);
    for (let drawn = DRAWN; drawn < 150; drawn += REVEAL) {
      const first = (await drawnIds(page))[0]!;
      // Where the first drawn message stands once scrolled near the top, before the list hears of the scroll.
      const at = await page.$eval(
        ".ks-msgs",
        (el, id) => ((el.scrollTop = 20), el.querySelector(`[data-msg="${id}"]`)!.getBoundingClientRect().top),
        first,
      );
      await settle(page);
      expect((await drawnIds(page)).length).toBe(Math.min(150, drawn + REVEAL));
      expect(Math.abs((await top(first)) - at)).toBeLessThanOrEqual(1);
      expect(await loadMoreCalls(page)).toBe(calls);
    }
    await page.$eval(".ks-msgs", (el) => (el.scrollTop = 20));
    await settle(page);
    expect(await loadMoreCalls(page)).toBe(calls + 1);
    // Older messages that came while every one was drawn are drawn as well.
    await grow(page, 0, 10);
    expect((await drawnIds(page)).length).toBe(160);
  });

  it("the link draws the older loaded messages, pressed from anywhere", async () => {
    const page = await chat(150, { hasMore: true });
    const calls = await loadMoreCalls(page);
    for (const drawn of [DRAWN + REVEAL, DRAWN + 2 * REVEAL]) {
      await page.$eval(".ks-msgs button.ks-link", (button) => (button as HTMLButtonElement).click());
      await settle(page);
      expect((await drawnIds(page)).length).toBe(drawn);
    }
    expect(await loadMoreCalls(page)).toBe(calls);
  });

  it.each([150, DRAWN - 1])(
    "scrolled up in a chat of %i, new messages leave the drawn ones be; following the bottom, the next one leaves only the newest drawn",
    async (count) => {
      const page = await chat(count);
      await page.$eval(".ks-msgs", (el) => (el.scrollTop = 20));
      await settle(page);
      const before = await drawnIds(page);
      await grow(page, 3);
      expect((await drawnIds(page)).slice(0, before.length)).toEqual(before);
      await page.$eval(".ks-msgs", (el) => (el.scrollTop = el.scrollHeight));
      await settle(page);
      await grow(page, 1);
      expect((await drawnIds(page)).length).toBe(DRAWN);
      expect((await drawnIds(page)).at(-1)).toBe(`new${count + 3}-0`);
    },
  );

  it("following the bottom, new messages leave every drawn one in place until LET_GO more have come, then only the newest are drawn", async () => {
    const page = await chat(150);
    const first = (await drawnIds(page))[0];
    for (let i = 1; i < LET_GO; i++) await grow(page, 1);
    const drawn = await drawnIds(page);
    expect(drawn[0]).toBe(first);
    expect(drawn).toHaveLength(DRAWN + LET_GO - 1);
    await grow(page, 1);
    expect(await drawnIds(page)).toHaveLength(DRAWN);
  });

  it("going to a quoted message that is not drawn draws it and brings it into view", async () => {
    const page = await chat(150);
    await page.evaluate((room) => {
      const h = window.harness;
      const list = h.store.getState().messages[room];
      const reply = { ...list.at(-1)!, id: "reply", eventId: "$reply", reply: { eventId: "$e3", text: "message 3" } };
      h.h.chat.events.messages(room, [...list, reply]);
    }, ROOM);
    await settle(page);
    expect(await drawnIds(page)).not.toContain("m3");
    await page.click('[data-msg="reply"] .ks-quote');
    await page.waitForFunction(() => {
      const row = document.querySelector('[data-msg="m3"]');
      const list = document.querySelector(".ks-msgs")!.getBoundingClientRect();
      const box = row?.getBoundingClientRect();
      return box !== undefined && box.top >= list.top && box.bottom <= list.bottom;
    });
    expect(await page.$eval('[data-msg="m3"]', (el) => el.classList.contains("ks-flash"))).toBe(true);
  });
});

describe("the bubbles", () => {
  /** Each text bubble's line count and its width as a share of its row. */
  const bubbles = (page: Page) =>
    page.$$eval(".ks-bubble", (els) =>
      els.map((el) => {
        const range = document.createRange();
        range.selectNodeContents(el);
        const tops = new Set([...range.getClientRects()].map((r) => Math.round(r.top)));
        const row = el.closest(".ks-bubble-wrap")!.getBoundingClientRect().width;
        return { text: el.textContent, lines: tops.size, share: el.getBoundingClientRect().width / row };
      }),
    );

  it("keep a short text on one line and wrap a long one within their share of the row", async () => {
    const page = await chat(6);
    const long = "a longer message that goes on and on, ".repeat(8).trim();
    await page.evaluate(
      ([room, text]) => {
        const h = window.harness;
        const current = h.store.getState().messages[room] ?? [];
        const message = {
          id: "long",
          kind: "text" as const,
          text,
          own: false,
          ts: Date.now(),
          pending: false,
          failed: false,
          eventId: "$long",
        };
        h.h.chat.events.messages(room, [...current, message]);
      },
      [ROOM, long] as const,
    );
    await settle(page);
    const shown = await bubbles(page);
    for (const bubble of shown.filter((b) => b.text!.startsWith("message ")))
      expect(bubble, bubble.text!).toMatchObject({ lines: 1 });
    const wrapped = shown.find((b) => b.text === long)!;
    expect(wrapped.lines).toBeGreaterThan(1);
    expect(wrapped.share).toBeLessThanOrEqual(0.78 + 0.01);
    expect(wrapped.share).toBeGreaterThan(0.7);
  });
});

describe("the composer", () => {
  it("arrow up in an empty input edits your newest text; Escape brings back what was typed before", async () => {
    const page = await chat(5);
    await page.focus("#ks-chat-input");
    await page.keyboard.press("ArrowUp");
    await settle(page);
    expect(await page.inputValue("#ks-chat-input")).toBe("message 3");
    expect(await page.textContent(".ks-attach")).toContain("Editing message");
    await page.keyboard.press("Escape");
    expect(await page.inputValue("#ks-chat-input")).toBe("");
    await page.keyboard.type("draft");
    await page.keyboard.press("Shift+ArrowUp");
    expect(await page.$(".ks-attach")).toBeNull();
  });

  it("Enter sends the text with the reply's event id and clears the chip", async () => {
    const page = await chat(3);
    await page.hover('[data-msg="m1"] .ks-react-at');
    await page.click('[data-msg="m1"] .ks-reply-btn');
    expect(await page.textContent(".ks-replying")).toContain("Replying to Ann");
    await page.keyboard.type("sure");
    await page.keyboard.press("Enter");
    await settle(page);
    await page.waitForFunction(() => window.harness.h.chat.sent.length > 0);
    expect(await page.evaluate(() => window.harness.h.chat.sent)).toEqual([{ roomId: ROOM, text: "sure", replyTo: "$e1" }]);
    expect(await page.$(".ks-replying")).toBeNull();
    expect(await page.inputValue("#ks-chat-input")).toBe("");
  });
});

describe("a send refused before it showed", () => {
  it("leaves the text and the reply in the composer", async () => {
    const page = await chat(3);
    await page.hover('[data-msg="m1"] .ks-react-at');
    await page.click('[data-msg="m1"] .ks-reply-btn');
    await page.keyboard.type("sure");
    await page.evaluate(() => (window.harness.h.chat.refusing = true));
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => window.harness.store.getState().toast !== null);
    await settle(page);
    expect(await page.inputValue("#ks-chat-input")).toBe("sure");
    expect(await page.textContent(".ks-replying")).toContain("Replying to Ann");
    // Sent once the chat takes it, with the reply.
    await page.evaluate(() => (window.harness.h.chat.refusing = false));
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => window.harness.h.chat.sent.length > 0);
    expect(await page.evaluate(() => window.harness.h.chat.sent)).toEqual([{ roomId: ROOM, text: "sure", replyTo: "$e1" }]);
    expect(await page.inputValue("#ks-chat-input")).toBe("");
  });

  it("leaves the waiting picture and its text in the composer", async () => {
    const page = await chat(3);
    await installPictureTools(page);
    await page.focus("#ks-chat-input");
    await page.evaluate(async () => window.pictureTools.paste(await window.pictureTools.file(30, 20, "cat.png")));
    await page.waitForSelector(".ks-attach img[width]");
    await page.keyboard.type("look");
    await page.evaluate(() => (window.harness.h.chat.refusing = true));
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => window.harness.store.getState().toast !== null);
    await settle(page);
    expect(await page.inputValue("#ks-chat-input")).toBe("look");
    expect(await page.$('.ks-attach [aria-label="Remove image"]')).not.toBeNull();
    expect(await page.evaluate(() => window.harness.h.chat.sent)).toEqual([]);
  });
});

describe("the head's more button", () => {
  it("opens the safety sheet's menu; Escape there closes only the sheet", async () => {
    const page = await chat(1);
    const more = '[aria-label="More for Ann"]';
    await page.click(more);
    expect(await page.getAttribute(more, "aria-expanded")).toBe("true");
    expect((await page.locator('.ks-sheet-over [role="menuitem"]').allTextContents()).map((t) => t.trim())).toEqual([
      "Report Ann…",
      "Remove Ann…",
      "Block Ann…",
    ]);
    await page.keyboard.press("Escape");
    expect(await page.$(".ks-sheet-over")).toBeNull();
    expect(await page.getAttribute(more, "aria-expanded")).toBe("false");
    expect(await page.evaluate(() => window.harness.store.getState().mode)).toBe("chat");
  });
});
