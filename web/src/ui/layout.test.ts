import { describe, expect, it } from "vitest";
import type { Mode } from "../store";
import { drawnRadius, islandBox, listBounds, type LayoutInput, type ListCounts } from "./layout";

const alone: ListCounts = { rows: 1, labels: 0, requests: 0, noFriends: true };
const tenQuiet: ListCounts = { rows: 11, labels: 1, requests: 0, noFriends: false };

function input(mode: Mode, overrides: Partial<LayoutInput> = {}): LayoutInput {
  return {
    mode,
    rivalBar: false,
    list: alone,
    listHeight: null,
    onboardingHeight: 240,
    viewport: { width: 1280, height: 800 },
    ...overrides,
  };
}

describe("listBounds", () => {
  it.each<[string, ListCounts, number, { min: number; max: number }]>([
    ["your row and the invite block", alone, Infinity, { min: 165, max: 165 }],
    ["the invite block with Slack", { ...alone, slack: true }, Infinity, { min: 191, max: 197 }],
    ["ten friends without a score", tenQuiet, Infinity, { min: 191, max: 615 }],
    ["ten friends in a 500-high viewport", tenQuiet, 500, { min: 191, max: 488 }],
    ["a tiny viewport still allows 240", tenQuiet, 100, { min: 191, max: 240 }],
    ["the status picker on a short list", { ...alone, statusPicker: true }, Infinity, { min: 394, max: 394 }],
    ["the menu with friends", { ...alone, noFriends: false, availabilityMenu: true }, Infinity, { min: 288, max: 288 }],
    ["the menu without friends", { ...alone, availabilityMenu: true }, Infinity, { min: 306, max: 306 }],
    ["the menu without friends, with Slack", { ...alone, slack: true, availabilityMenu: true }, Infinity, { min: 338, max: 338 }],
    [
      "requests, offline line and invitees",
      { rows: 4, labels: 1, toggle: true, requests: 2, noFriends: false, invitees: 1 },
      Infinity,
      // 37 + 8 + 28 + 176 + 36 + 44 + 14 + (28 + 88) + (28 + 44)
      { min: 191, max: 531 },
    ],
    ["a long list stops at 720", { ...tenQuiet, rows: 40 }, Infinity, { min: 191, max: 720 }],
  ])("%s", (_name, counts, viewportHeight, bounds) => {
    expect(listBounds(counts, viewportHeight)).toEqual(bounds);
  });
});

describe("islandBox", () => {
  const wide = { width: 1280, height: 800 };
  it.each<[string, LayoutInput, { width: number; height: number; radius: number; sheet: boolean }]>([
    ["rest", input("rest"), { width: 200, height: 37, radius: 10, sheet: false }],
    [
      "rest on a tiny viewport",
      input("rest", { viewport: { width: 100, height: 20 } }),
      { width: 200, height: 37, radius: 10, sheet: false },
    ],
    ["peek alone", input("peek"), { width: 420, height: 37, radius: 16, sheet: false }],
    [
      "peek with bar and hint",
      input("peek", { rivalBar: true, peekHint: true }),
      { width: 420, height: 65, radius: 18, sheet: false },
    ],
    ["peek with the bar", input("peek", { rivalBar: true }), { width: 420, height: 45, radius: 18, sheet: false }],
    [
      "peek on a phone is fitted, never a sheet",
      input("peek", { viewport: { width: 390, height: 800 } }),
      { width: 390, height: 37, radius: 16, sheet: false },
    ],
    ["live", input("live"), { width: 420, height: 37, radius: 16, sheet: false }],
    [
      "live on a phone",
      input("live", { viewport: { width: 300, height: 800 } }),
      { width: 300, height: 37, radius: 16, sheet: false },
    ],
    [
      "a banner with one short message",
      input("message", { bannerHeight: 60 }),
      { width: 440, height: 148, radius: 28, sheet: false },
    ],
    ["a banner before it is measured", input("message"), { width: 440, height: 148, radius: 28, sheet: false }],
    ["a banner measuring 300", input("message", { bannerHeight: 300 }), { width: 440, height: 300, radius: 28, sheet: false }],
    [
      "a banner of 900 on an 800 work area",
      input("message", { bannerHeight: 900 }),
      { width: 440, height: 788, radius: 28, sheet: false },
    ],
    ["a list fitting its content", input("list", { list: tenQuiet }), { width: 400, height: 615, radius: 30, sheet: false }],
    ["a short list dragged to 100", input("list", { listHeight: 100 }), { width: 400, height: 165, radius: 30, sheet: false }],
    ["a short list dragged to 500", input("list", { listHeight: 500 }), { width: 400, height: 165, radius: 30, sheet: false }],
    [
      "a long list dragged to 100",
      input("list", { list: tenQuiet, listHeight: 100 }),
      { width: 400, height: 191, radius: 30, sheet: false },
    ],
    [
      "a long list dragged to 400",
      input("list", { list: tenQuiet, listHeight: 400 }),
      { width: 400, height: 400, radius: 30, sheet: false },
    ],
    ["chat", input("chat", { viewport: { width: 1280, height: 600 } }), { width: 420, height: 540, radius: 30, sheet: false }],
    [
      "chat in 500 high",
      input("chat", { viewport: { width: 1280, height: 500 } }),
      { width: 420, height: 488, radius: 30, sheet: false },
    ],
    [
      "chat in 150 high never below 200",
      input("chat", { viewport: { width: 1280, height: 150 } }),
      { width: 420, height: 200, radius: 30, sheet: false },
    ],
    [
      "sign-in measuring 100",
      input("onboarding", { onboardingHeight: 100 }),
      { width: 440, height: 157, radius: 30, sheet: false },
    ],
    [
      "sign-in measuring 900",
      input("onboarding", { onboardingHeight: 900 }),
      { width: 440, height: 720, radius: 30, sheet: false },
    ],
    [
      "settings measuring 400",
      input("settings", { onboardingHeight: 400 }),
      { width: 440, height: 400, radius: 30, sheet: false },
    ],
    ["the extension mode", input("extension", { onboardingHeight: 10 }), { width: 440, height: 157, radius: 30, sheet: false }],
    ["board measuring 100", input("board", { onboardingHeight: 100 }), { width: 400, height: 197, radius: 30, sheet: false }],
    ["board measuring 900", input("board", { onboardingHeight: 900 }), { width: 400, height: 720, radius: 30, sheet: false }],
    [
      "a chat in a 479-wide viewport is a sheet",
      input("chat", { viewport: { width: 479, height: 800 } }),
      { width: 479, height: 540, radius: 30, sheet: true },
    ],
    [
      "a chat at 480 wide is not",
      input("chat", { viewport: { width: 480, height: 800 } }),
      { width: 420, height: 540, radius: 30, sheet: false },
    ],
    [
      "a banner at 480 wide",
      input("message", { viewport: { width: 480, height: 800 } }),
      { width: 440, height: 148, radius: 28, sheet: false },
    ],
    [
      "a list at 480 wide",
      input("list", { viewport: { width: 480, height: 800 } }),
      { width: 400, height: 165, radius: 30, sheet: false },
    ],
  ])("%s", (_name, layout, box) => {
    expect(islandBox({ ...layout, viewport: layout.viewport ?? wide })).toEqual(box);
  });

  it.each<[Mode, number]>([
    ["message", 24],
    ["list", 24],
    ["chat", 24],
  ])("a sheet in %s mode draws its bottom corners at %i", (mode, radius) => {
    const box = islandBox(input(mode, { viewport: { width: 479, height: 800 } }));
    expect(box.sheet).toBe(true);
    expect(drawnRadius(box)).toBe(radius);
  });

  it("a box that is no sheet draws its own radius", () => {
    expect(drawnRadius(islandBox(input("message")))).toBe(28);
  });
});
