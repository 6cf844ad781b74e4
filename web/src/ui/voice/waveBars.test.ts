import { describe, expect, it } from "vitest";
import { barCount, barHeights } from "./waveBars";

describe("barCount", () => {
  it.each([
    [null, 24],
    [0, 8],
    [39, 8],
    [200, 40],
    [204, 40],
    [450, 90],
    [2000, 90],
  ])("a waveform %s px wide has %d bars", (width, count) => {
    expect(barCount(width)).toBe(count);
  });
});

describe("barHeights", () => {
  it.each([
    ["fills in from the right", [1, 0.5], 4, [8, 8, 100, 54]],
    ["keeps only the newest", [0.1, 0.2, 0.3, 1], 2, [36, 100]],
    ["rounds to a whole percent", [0.333], 1, [39]],
    ["silence is 8 %", [], 3, [8, 8, 8]],
  ])("%s", (_name, levels, count, heights) => {
    expect(barHeights(levels, count)).toEqual(heights);
  });
});
