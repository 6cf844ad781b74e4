import { describe, expect, it } from "vitest";
import { islandWindow, morphWindow, sameSize, type WindowSize } from "./islandWindow";

const around = (width: number, height: number, shape: [number, number, number]): WindowSize => ({
  width,
  height,
  shape: { x: shape[0], y: 0, width: shape[1], height: shape[2] },
});

describe("the island's window", () => {
  it.each([
    ["rest", { width: 200, height: 37, radius: 10, sheet: false }, around(560, 121, [180, 200, 37])],
    ["chat", { width: 420, height: 540, radius: 30, sheet: false }, around(560, 624, [70, 420, 540])],
    ["the banner", { width: 440, height: 148, radius: 28, sheet: false }, around(560, 232, [60, 440, 148])],
    ["an odd width", { width: 201, height: 37, radius: 10, sheet: false }, around(560, 121, [179.5, 201, 37])],
    ["a sheet spans the width", { width: 479, height: 540, radius: 30, sheet: true }, around(479, 624, [0, 479, 540])],
  ])("%s leaves room for the shadow beside and under the shape, as wide in every mode", (_, box, window) => {
    expect(islandWindow(box)).toEqual(window);
  });

  it.each([
    ["grows on both sides", around(320, 121, [60, 200, 37]), around(520, 804, [0, 520, 720]), around(520, 804, [0, 520, 720])],
    [
      "shrinks on neither while the shape moves",
      around(520, 804, [0, 520, 720]),
      around(320, 121, [60, 200, 37]),
      around(520, 804, [0, 520, 720]),
    ],
    [
      "list to chat: wider at once, shorter later; the pointer taken on both shapes",
      around(560, 804, [80, 400, 720]),
      around(560, 624, [70, 420, 540]),
      around(560, 804, [70, 420, 720]),
    ],
    [
      "a sheet to a wider window: both shapes centred in it",
      around(479, 624, [0, 479, 540]),
      around(560, 121, [180, 200, 37]),
      around(560, 624, [40.5, 479, 540]),
    ],
  ])("during a morph it %s", (_, from, to, during) => {
    expect(morphWindow(from, to)).toEqual(during);
  });

  it("a report is needed when only the shape changes", () => {
    const rest = islandWindow({ width: 200, height: 37, radius: 10, sheet: false });
    const peek = islandWindow({ width: 420, height: 37, radius: 18, sheet: false });
    expect([rest.width, rest.height]).toEqual([peek.width, peek.height]);
    expect(sameSize(rest, peek)).toBe(false);
    expect(sameSize(rest, islandWindow({ width: 200, height: 37, radius: 18, sheet: false }))).toBe(true);
  });
});
