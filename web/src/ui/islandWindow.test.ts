import { describe, expect, it } from "vitest";
import { islandWindow, morphWindow } from "./islandWindow";

describe("the island's window", () => {
  it.each([
    ["rest", { width: 200, height: 37, radius: 10, sheet: false }, { width: 560, height: 121 }],
    ["chat", { width: 420, height: 540, radius: 30, sheet: false }, { width: 560, height: 624 }],
    ["the banner", { width: 440, height: 148, radius: 28, sheet: false }, { width: 560, height: 232 }],
    ["a sheet spans the width", { width: 479, height: 540, radius: 30, sheet: true }, { width: 479, height: 624 }],
  ])("%s leaves room for the shadow beside and under the shape, as wide in every mode", (_, box, window) => {
    expect(islandWindow(box)).toEqual(window);
  });

  it.each([
    ["grows on both sides", { width: 320, height: 121 }, { width: 520, height: 804 }, { width: 520, height: 804 }],
    [
      "shrinks on neither while the shape moves",
      { width: 520, height: 804 },
      { width: 320, height: 121 },
      { width: 520, height: 804 },
    ],
    [
      "list to chat: wider at once, shorter later",
      { width: 520, height: 804 },
      { width: 540, height: 624 },
      { width: 540, height: 804 },
    ],
  ])("during a morph it %s", (_, from, to, during) => {
    expect(morphWindow(from, to)).toEqual(during);
  });
});
