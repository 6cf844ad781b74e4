import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { computed, mount, settle, useBrowser, type Viewport } from "./browser";
import { openChat } from "./chatPage";

const browser = useBrowser();

async function island(viewport: Viewport, reducedMotion: boolean, state: Record<string, unknown> = {}): Promise<Page> {
  const page = await browser.page(viewport, { reducedMotion });
  await mount(page, { view: "Island" });
  await page.evaluate((s) => window.harness.set(s), state);
  await settle(page);
  return page;
}

describe("breakpoints", () => {
  it.each<[string, string, Viewport]>([
    ["a wide window", "320px", { width: 1280, height: 800 }],
    ["the first width that is not a phone", "320px", { width: 720, height: 800 }],
    ["short landscape", "280px", { width: 900, height: 480 }],
    ["a phone", "0px", { width: 719, height: 900 }],
    ["a phone in landscape", "0px", { width: 700, height: 400 }],
  ])("%s gives the side column %s", async (_name, side, viewport) => {
    const page = await island(viewport, true);
    expect((await computed(page, ".ks-root", ["--ks-side"]))["--ks-side"].trim()).toBe(side);
  });
});

describe("motion", () => {
  it.each<[string, boolean, Record<string, string>]>([
    [
      "moves",
      false,
      { "transition-duration": "0.5s, 0.5s, 0.5s, 0.4s", "animation-name": "ks-shake-a", "animation-duration": "0.5s" },
    ],
    [
      "holds still under reduced motion",
      true,
      { "transition-duration": "0s", "animation-name": "ks-shake-a", "animation-duration": "0s" },
    ],
  ])("the island %s", async (_name, reduced, expected) => {
    const page = await island({ width: 1280, height: 800 }, reduced, { shake: 1 });
    expect(await computed(page, ".ks-island", Object.keys(expected))).toEqual(expected);
  });

  it("only width and radius move while the list is resized from its grip", async () => {
    const page = await island({ width: 1280, height: 800 }, false);
    await page.$eval(".ks-island", (n) => n.classList.add("ks-resizing"));
    expect(await computed(page, ".ks-island", ["transition-property"])).toEqual({
      "transition-property": "width, border-radius, box-shadow",
    });
  });

  it.each<[number, string, string, string]>([
    [0, "ks-glow-o", "2s", "rgba(255, 69, 58, 0.7) 0px 5px 18px -3px"],
    [1, "ks-glow-g", "3s", "rgba(255, 214, 10, 0.7) 0px 5px 18px -3px"],
    [2, "ks-ember", "5s", "rgba(255, 69, 58, 0.3) 0px 3px 10px -4px"],
    [3, "ks-glow-b", "3.2s", "rgba(90, 176, 255, 0.7) 0px 5px 18px -3px"],
  ])("glow %i breathes with %s over %s, and is a still shadow under reduced motion", async (index, name, period, still) => {
    const moving = await island({ width: 1280, height: 800 }, false, { raceLesson: { kind: "glow", index } });
    expect(await computed(moving, ".ks-glow", ["animation-name", "animation-duration", "animation-iteration-count"])).toEqual({
      "animation-name": name,
      "animation-duration": period,
      "animation-iteration-count": "infinite",
    });
    const calm = await island({ width: 1280, height: 800 }, true, { raceLesson: { kind: "glow", index } });
    expect(await computed(calm, ".ks-glow", ["animation-name", "box-shadow", "opacity"])).toEqual({
      "animation-name": "none",
      "box-shadow": still,
      opacity: "1",
    });
  });

  it("an expanded island casts its shadow; the wings enter after 80 ms unless motion is reduced", async () => {
    const list = await island({ width: 1280, height: 800 }, true, { mode: "list" });
    expect((await computed(list, ".ks-island", ["box-shadow"]))["box-shadow"]).toBe("rgba(0, 0, 0, 0.38) 0px 24px 60px 0px");
    for (const [reduced, timing] of [
      [false, { "animation-name": "ks-wing-l", "animation-duration": "0.42s", "animation-delay": "0.08s" }],
      [true, { "animation-name": "ks-wing-l", "animation-duration": "0s", "animation-delay": "0s" }],
    ] as const) {
      const peek = await island({ width: 1280, height: 800 }, reduced, { mode: "peek" });
      expect(await computed(peek, ".ks-wing.ks-l", Object.keys(timing))).toEqual(timing);
    }
  });

  it("an entrance that has played leaves no animation behind on the chat's bubbles, the pane or the list", async () => {
    // One that fills forwards stays in effect, and on a compositor layer of its own, for as long as its element lives.
    const page = await browser.page({ width: 1280, height: 800 }, { reducedMotion: false });
    await openChat(page, 12);
    await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== "running"), null, { timeout: 10_000 });
    const left = await page.evaluate(() =>
      document
        .getAnimations()
        .map((a) => `${(a as CSSAnimation).animationName} on ${(a.effect as KeyframeEffect).target?.className}`),
    );
    expect(left).toEqual([]);
  });
});

describe("controls", () => {
  it.each<[string, Record<string, string>]>([
    [
      "ks-primary",
      { color: "rgb(0, 0, 0)", "background-color": "rgb(245, 245, 247)", "font-size": "13px", "font-weight": "600" },
    ],
    ["ks-pill", { color: "rgb(0, 0, 0)", "background-color": "rgb(245, 245, 247)", "font-size": "12px", "font-weight": "600" }],
    ["ks-square ks-filled", { color: "rgb(0, 0, 0)", "background-color": "rgb(245, 245, 247)" }],
    ["ks-danger", { color: "rgb(0, 0, 0)", "background-color": "rgb(255, 69, 58)", "font-size": "12px", "font-weight": "700" }],
    ["ks-icon-btn", { color: "rgb(209, 209, 214)" }],
    ["ks-plain", { color: "rgb(245, 245, 247)" }],
  ])("a button of %s takes its class's colours and type over the root's reset", async (names, expected) => {
    const page = await island({ width: 1280, height: 800 }, true);
    await page.$eval(
      ".ks-root",
      (root, className) => {
        const button = document.createElement("button");
        button.className = `${className} ks-probe`;
        button.textContent = "Probe";
        root.append(button);
      },
      names,
    );
    expect(await computed(page, ".ks-probe", Object.keys(expected))).toEqual(expected);
  });
});

describe("icons", () => {
  it("draws all 41 icons as 15-pixel strokes hidden from assistive technology, the two filled ones filled", async () => {
    const page = await browser.page();
    await mount(page, { view: "Icons" });
    const icons = await page.$$eval("svg[data-icon]", (nodes) =>
      nodes.map((n) => ({
        name: n.getAttribute("data-icon"),
        size: [n.getAttribute("width"), n.getAttribute("height")],
        shapes: n.children.length,
        hidden: n.getAttribute("aria-hidden"),
        fill: n.getAttribute("fill"),
      })),
    );
    expect(icons.filter((i) => i.size.join("x") === "15x15")).toHaveLength(41);
    expect(icons.every((i) => i.shapes > 0 && i.hidden === "true")).toBe(true);
    expect(icons.filter((i) => i.fill !== "none").map((i) => i.name)).toEqual(["play", "pause"]);
  });

  it("tells the presence states apart by shape; a 12-pixel dot is 8 pixels", async () => {
    const page = await browser.page();
    await mount(page, { view: "Icons" });
    const states = await page.$$eval("[data-status], svg[data-icon]:not([width='15'])", (nodes) =>
      nodes.map((n) => {
        const dot = n.firstElementChild as HTMLElement | null;
        if (n.tagName.toLowerCase() === "svg")
          return [n.getAttribute("data-icon"), n.getAttribute("stroke"), n.getAttribute("stroke-width")];
        const style = getComputedStyle(dot!);
        // Chromium draws borders in whole device pixels, so the ring is read as written.
        return [n.getAttribute("data-status"), dot!.getBoundingClientRect().width, style.backgroundColor, dot!.style.border];
      }),
    );
    expect(states).toEqual([
      ["flame", "var(--ks-hot)", "2.4"],
      ["chat", "var(--ks-green)", "2.4"],
      ["online", 8, "rgb(48, 209, 88)", ""],
      ["idle", 8, "rgb(245, 180, 0)", ""],
      ["offline", 8, "rgba(0, 0, 0, 0)", "1.5px solid var(--ks-grey)"],
    ]);
    expect(await page.$eval(".ks-mark", (n) => [n.getAttribute("width"), n.querySelectorAll("circle").length])).toEqual([
      "16",
      4,
    ]);
  });
});

describe("text from outside", () => {
  it("a name or message holding markup is shown as text, never parsed", async () => {
    const page = await browser.page();
    await mount(page, { view: "Island" });
    await page.evaluate(() => {
      const h = window.harness;
      const name = '<img src="x" onerror="window.injected=1">Eve';
      h.h.live.hello({ friends: [h.fixtures.friendLive("eve", { displayName: name })] });
      const msg = {
        id: "a",
        kind: "text" as const,
        text: "<b>bold</b>",
        own: false,
        ts: Date.now(),
        pending: false,
        failed: false,
      };
      h.h.chat.events.messages("!room-eve", [msg]);
      h.h.chat.events.unread("!room-eve", 1);
      h.h.chat.events.incoming("!room-eve", msg);
    });
    await settle(page);
    expect(await page.$$(".ks-banner img, .ks-banner b")).toHaveLength(0);
    expect(await page.$eval(".ks-banner-head .ks-name", (n) => n.textContent)).toBe(
      '<img src="x" onerror="window.injected=1">Eve',
    );
    expect(await page.$eval(".ks-banner-text", (n) => n.textContent)).toBe("<b>bold</b>");
    expect(await page.evaluate(() => (window as unknown as { injected?: number }).injected)).toBeUndefined();
  });
});
