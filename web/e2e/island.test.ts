import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { Mode } from "../src/store";
import { bridgeCalls, classes, computed, measure, mount, settle, useBrowser, WAIT, windowAround, type Viewport } from "./browser";

const browser = useBrowser();

const WIDE: Viewport = { width: 1280, height: 800 };
const PHONE: Viewport = { width: 400, height: 800 };

/** A fresh island over a signed-in store with no friends (one to chat with in "chat"), moved into a mode directly. */
async function islandIn(viewport: Viewport, mode: Mode, bridge = true): Promise<Page> {
  const page = await browser.page(viewport);
  await mount(page, { view: "Island", bridge });
  if (mode === "live") {
    await page.evaluate(() =>
      window.harness.set({ liveMoment: { id: 1, who: "Ann", what: "is online", accent: "green", icon: "online" } }),
    );
  }
  if (mode === "chat") {
    await page.evaluate(() => {
      const h = window.harness;
      h.h.live.hello({ friends: [h.fixtures.friendLive("ann", { displayName: "Ann Lee" })] });
      h.set({ chatFriendId: "ann" });
    });
  }
  await page.evaluate((m) => window.harness.set({ mode: m }), mode);
  await settle(page);
  return page;
}

describe("the island's size in every mode", () => {
  // [mode, wide: width, height, radius; phone: width, radius]. Settings is taller than the island's most and
  // takes it; the board its tabs over a one-line note; onboarding holds the sign-in card's e-mail step; the
  // extension mode keeps the first measured 240.
  it.each<[Mode, number, number, number, number, number]>([
    ["rest", 200, 37, 10, 200, 10],
    ["peek", 420, 37, 16, 400, 16],
    ["live", 420, 37, 16, 400, 16],
    ["message", 440, 148, 28, 400, 24],
    ["list", 400, 165, 30, 400, 24],
    ["chat", 420, 540, 30, 400, 24],
    ["onboarding", 440, 227, 30, 400, 24],
    ["settings", 440, 720, 30, 400, 24],
    ["board", 400, 226, 30, 400, 24],
    ["extension", 440, 240, 30, 400, 24],
  ])("%s", async (mode, width, height, radius, phoneWidth, phoneRadius) => {
    const wide = await islandIn(WIDE, mode);
    const box = await measure(wide, ".ks-island");
    expect([box.width, box.height]).toEqual([width, height]);
    expect(box.radii).toEqual({ topLeft: "0px", topRight: "0px", bottomLeft: `${radius}px`, bottomRight: `${radius}px` });
    expect((await bridgeCalls(wide, "setIslandSize")).at(-1)).toEqual(windowAround(width, height));
    expect(box.classes.includes("ks-expanded")).toBe(
      ["message", "list", "chat", "onboarding", "settings", "board"].includes(mode),
    );
    expect(box.classes.includes("ks-sheet")).toBe(false);
    expect(await wide.getAttribute(".ks-root", "data-mode")).toBe(mode);

    const phone = await islandIn(PHONE, mode);
    const small = await measure(phone, ".ks-island");
    expect([small.width, small.radii.bottomLeft]).toEqual([phoneWidth, `${phoneRadius}px`]);
    expect(small.classes.includes("ks-sheet")).toBe(phoneRadius === 24);
  });

  it("a peek with the rival bar and the hint line is 65 high with radius 18", async () => {
    const page = await browser.page(WIDE);
    await mount(page, { view: "Island", friends: [] });
    await page.evaluate(() => {
      const h = window.harness;
      const f = h.fixtures;
      h.h.live.hello({ friends: [f.friendLive("ann", { displayName: "Ann Lee", buckets: f.scored(900) })] });
      h.bridge.snapshots.emit({ state: "online", outPerMin: 0, buckets: f.scored(300) });
      h.set({ mode: "peek", hints: { hover: false, click: true } });
    });
    await settle(page);
    const box = await measure(page, ".ks-island");
    expect([box.width, box.height, box.radii.bottomLeft]).toEqual([420, 65, "18px"]);
  });

  it("a browser tab's viewport is re-read on every resize", async () => {
    const page = await islandIn({ width: 479, height: 800 }, "chat", false);
    expect((await measure(page, ".ks-island")).width).toBe(479);
    await page.setViewportSize({ width: 480, height: 500 });
    await settle(page);
    const box = await measure(page, ".ks-island");
    expect([box.width, box.height, box.classes.includes("ks-sheet")]).toEqual([420, 488, false]);
  });
});

describe("size reports to the shell", () => {
  it("one per change of size, none on re-renders of the same size", async () => {
    const page = await browser.page(WIDE);
    await mount(page, { view: "Island" });
    await page.evaluate(() => {
      window.harness.set({ toast: "A re-render" });
      window.harness.store.toggleSound();
    });
    await settle(page);
    expect(await bridgeCalls(page, "setIslandSize")).toEqual([windowAround(200, 37)]);

    await page.evaluate(() => window.harness.store.openList());
    await settle(page);
    await page.evaluate(() => window.harness.set({ toast: "Another" }));
    await settle(page);
    await page.evaluate(() => window.harness.store.collapse());
    await settle(page);
    expect(await bridgeCalls(page, "setIslandSize")).toEqual([
      windowAround(200, 37),
      windowAround(400, 165),
      windowAround(200, 37),
    ]);
  });

  it("is reported before the frame that shows the new size is painted", async () => {
    const page = await browser.page(WIDE);
    await mount(page, { view: "Island" });
    // At the first painted frame after the change, the shell must already know the new size.
    const seenAtPaint = await page.evaluate(async () => {
      const h = window.harness;
      h.store.openList();
      await new Promise((resolve) => requestAnimationFrame(resolve));
      return h.bridge.callsOf("setIslandSize").at(-1);
    });
    expect(seenAtPaint).toEqual(windowAround(400, 165));
  });

  it("with motion, the window grows at the start of a morph and shrinks only at its end", async () => {
    const page = await browser.page(WIDE, { reducedMotion: false });
    await mount(page, { view: "Island" });
    const reports = () => bridgeCalls(page, "setIslandSize");
    await page.evaluate(() => window.harness.store.openList());
    await settle(page);
    expect(await reports()).toEqual([windowAround(200, 37), windowAround(400, 165)]);

    await page.evaluate(() => window.harness.store.collapse());
    await settle(page);
    // The shape is still on its way back to the notch: the window keeps the list's size meanwhile.
    expect((await measure(page, ".ks-island")).width).toBeGreaterThan(200);
    expect(await reports()).toEqual([windowAround(200, 37), windowAround(400, 165)]);
    // At the morph's end, however late a busy machine brings it.
    await expect.poll(async () => (await reports()).at(-1), WAIT).toEqual(windowAround(200, 37));
    await expect.poll(async () => (await measure(page, ".ks-island")).width, WAIT).toBe(200);
  });

  it("on a page whose frames come late, the window shrinks only once the shape's last frame is drawn", async () => {
    const page = await browser.page(WIDE, { reducedMotion: false });
    await mount(page, { view: "Island" });
    await page.evaluate(() => window.harness.store.openList());
    await settle(page);
    // Every frame keeps the page busy for 120 ms, and the width each frame drew is noted with the reports.
    const widthAtShrink = await page.evaluate(async () => {
      const h = window.harness;
      const drawn: number[] = [];
      let holding = true;
      const hold = () => {
        if (!holding) return;
        drawn.push(Math.round(document.querySelector(".ks-island")!.getBoundingClientRect().width));
        const end = performance.now() + 120;
        while (performance.now() < end);
        requestAnimationFrame(hold);
      };
      requestAnimationFrame(hold);
      const reported = h.bridge.callsOf("setIslandSize").length;
      h.store.collapse();
      while (h.bridge.callsOf("setIslandSize").length === reported) await new Promise((r) => setTimeout(r, 5));
      holding = false;
      return drawn.at(-1);
    });
    expect(widthAtShrink).toBe(200);
    expect((await bridgeCalls(page, "setIslandSize")).at(-1)).toEqual(windowAround(200, 37));
  });

  it("a browser tab without the shell reports nothing and still draws", async () => {
    const page = await islandIn(WIDE, "list", false);
    expect((await measure(page, ".ks-island")).width).toBe(400);
  });
});

describe("glow, flare and shake", () => {
  it.each([
    [0, "burning", "2s"],
    [1, "first", "3s"],
    [2, "ember", ""],
    [3, "waiting", ""],
  ])("the lesson glow %i shows %s with pace %s", async (index, kind, pace) => {
    const page = await browser.page(WIDE);
    await mount(page, { view: "Island" });
    expect(await classes(page, ".ks-glow")).toEqual(["ks-glow"]);
    expect(await page.getAttribute(".ks-glow", "data-glow")).toBe("none");
    await page.evaluate((i) => window.harness.set({ raceLesson: { kind: "glow", index: i } }), index);
    await settle(page);
    expect(await classes(page, ".ks-glow")).toEqual(["ks-glow", "ks-on"]);
    expect(await page.getAttribute(".ks-glow", "data-glow")).toBe(kind);
    expect((await computed(page, ".ks-glow", ["--ks-pace"]))["--ks-pace"].trim()).toBe(pace);
  });

  it("each shake alternates its class; none before the first", async () => {
    const page = await browser.page(WIDE);
    await mount(page, { view: "Island" });
    const seen: Array<string | undefined> = [];
    for (const shake of [0, 1, 2, 3]) {
      await page.evaluate((n) => window.harness.set({ shake: n }), shake);
      await settle(page);
      seen.push((await classes(page, ".ks-island")).find((c) => c.startsWith("ks-shake")));
    }
    expect(seen).toEqual([undefined, "ks-shake-a", "ks-shake-b", "ks-shake-a"]);
  });

  it("a flare is drawn anew for every flare, in its accent", async () => {
    const page = await browser.page(WIDE);
    await mount(page, { view: "Island" });
    expect(await page.$(".ks-flare")).toBeNull();
    await page.evaluate(() => window.harness.set({ flare: { n: 1, accent: "gold" } }));
    await settle(page);
    await page.$eval(".ks-flare", (node) => node.setAttribute("data-seen", ""));
    await page.evaluate(() => window.harness.set({ flare: { n: 2, accent: "blue" } }));
    await settle(page);
    expect(
      await page.$$eval(".ks-flare", (nodes) => nodes.map((n) => [n.getAttribute("data-accent"), n.hasAttribute("data-seen")])),
    ).toEqual([["blue", false]]);
  });
});

describe("pointer and keys", () => {
  async function withAnn(): Promise<Page> {
    const page = await browser.page(WIDE);
    await mount(page, { view: "Island" });
    await page.evaluate(() => {
      const h = window.harness;
      h.h.live.hello({ friends: [h.fixtures.friendLive("ann", { displayName: "Ann Lee" })] });
    });
    await settle(page);
    return page;
  }
  const mode = (page: Page) => page.evaluate(() => window.harness.store.getState().mode);

  it("Escape closes the presence menu first, then folds the list; in a chat it goes back to the list", async () => {
    const page = await withAnn();
    await page.evaluate(() => {
      window.harness.store.openList();
      window.harness.store.setAvailabilityMenu(true);
    });
    await page.keyboard.press("Escape");
    expect([await mode(page), await page.evaluate(() => window.harness.store.getState().availabilityMenu)]).toEqual([
      "list",
      false,
    ]);
    await page.keyboard.press("Escape");
    expect(await mode(page)).toBe("rest");

    await page.evaluate(() => window.harness.store.openChat("ann"));
    await page.keyboard.press("Escape");
    expect(await mode(page)).toBe("list");

    // The status editor hears its own Escape.
    await page.evaluate(() => window.harness.store.setEditingStatus(true));
    await page.keyboard.press("Escape");
    expect(await mode(page)).toBe("list");
  });

  it("the pointer over the resting island opens the hover duel, and its left wing opens the list", async () => {
    const page = await withAnn();
    await page.mouse.move(640, 18);
    await settle(page);
    expect(await mode(page)).toBe("peek");
    expect((await bridgeCalls(page, "setIslandSize")).at(-1)).toEqual(windowAround(420, 37));
    await page.mouse.click(500, 18);
    expect(await mode(page)).toBe("list");
  });

  it("a press outside folds the list but changes nothing at rest or in a live moment", async () => {
    const page = await withAnn();
    await page.mouse.click(20, 600);
    expect(await mode(page)).toBe("rest");
    await page.evaluate(() =>
      window.harness.set({ mode: "live", liveMoment: { id: 9, who: "Ann", what: "is online", accent: "green", icon: "online" } }),
    );
    await page.mouse.click(20, 600);
    expect(await mode(page)).toBe("live");
    await page.evaluate(() => window.harness.store.openList());
    await settle(page);
    await page.mouse.click(640, 100);
    expect(await mode(page)).toBe("list");
    await page.mouse.click(20, 600);
    expect(await mode(page)).toBe("rest");
  });

  it("the rest button opens the list once signed in, and does nothing during sign-in", async () => {
    const page = await browser.page(WIDE);
    await mount(page, { view: "Island", signedIn: false });
    await page.evaluate(() => window.harness.set({ mode: "rest" }));
    await settle(page);
    // By keyboard: a pointer over the island would start the store's hover.
    await page.getByRole("button", { name: "Open Ambrel" }).press("Enter");
    expect(await mode(page)).toBe("rest");

    const ready = await withAnn();
    await ready.evaluate(() => {
      const h = window.harness;
      h.h.chat.events.unread("!room-ann", 2);
    });
    await settle(ready);
    await ready.getByRole("button", { name: "Open Ambrel, 2 unread" }).press("Enter");
    expect(await mode(ready)).toBe("list");
  });
});

describe("the desktop wrapper", () => {
  it.each<[string, { layout: "island" | "tray"; visible?: boolean; mode?: Mode }, string | null, string]>([
    ["the notch style always shows the island", { layout: "island" }, ".ks-island", "island"],
    ["a closed tray window shows nothing", { layout: "tray", visible: false, mode: "rest" }, null, "island"],
    [
      "a closed tray window shows an alert as the island",
      { layout: "tray", visible: false, mode: "message" },
      ".ks-island",
      "island",
    ],
    ["an open tray window shows the messenger", { layout: "tray", visible: true, mode: "list" }, ".ks-messenger", "window"],
  ])("%s", async (_name, state, shown, surface) => {
    const page = await browser.page(WIDE);
    await mount(page, { view: "Desktop", layout: state.layout, style: state.layout === "tray" ? "tray" : "notch" });
    await page.evaluate((s) => window.harness.set(s), state);
    await settle(page);
    expect(await page.$$eval("#root > *", (nodes) => nodes.length)).toBe(shown ? 1 : 0);
    if (shown) expect(await page.$(shown)).not.toBeNull();
    expect(await page.getAttribute("html", "data-surface")).toBe(surface);
  });

  it("an open tray window's messenger fills it flush: no corners, ring or shadow inside the window's frame", async () => {
    const page = await browser.page(WIDE);
    await mount(page, { view: "Desktop", layout: "tray", style: "tray" });
    await page.evaluate(() => window.harness.set({ visible: true, mode: "list" }));
    await settle(page);
    expect(await computed(page, ".ks-messenger", ["border-top-left-radius", "border-bottom-right-radius", "box-shadow"])).toEqual(
      {
        "border-top-left-radius": "0px",
        "border-bottom-right-radius": "0px",
        "box-shadow": "none",
      },
    );
  });
});
