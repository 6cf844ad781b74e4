import { describe, expect, it } from "vitest";
import { fingerMove, isSideways, swipeOffset, wheelMove } from "./swipe";

describe("swipe arithmetic", () => {
  it.each([
    [-5, 0],
    [40, 40],
    [56, 56],
    [60, 57.2],
    [149, 83.9],
    [200, 84],
  ])("a travel of %d moves the bubble %d", (travel, offset) => {
    expect(swipeOffset(travel)).toBeCloseTo(offset);
  });

  it.each([
    ["9 px sideways waits", 9, 0, false, "wait"],
    ["10 px sideways swipes a friend's message", 10, 0, false, "swipe"],
    ["8 sideways and 30 down scrolls", 8, 30, false, "scroll"],
    ["13 sideways and 10 down swipes", 13, 10, false, "swipe"],
    ["12.9 sideways and 10 down scrolls", 12.9, 10, false, "scroll"],
    ["your own message swiped right scrolls", 20, 0, true, "scroll"],
    ["your own message swiped left swipes", -20, 0, true, "swipe"],
    ["a friend's message swiped left scrolls", -20, 0, false, "scroll"],
  ] as const)("a finger: %s", (_name, dx, dy, own, decision) => {
    expect(fingerMove(dx, dy, own)).toBe(decision);
  });

  it.each([
    ["pixels, the horizontal reversed", { deltaX: 10, deltaY: 2, deltaMode: 0, ctrlKey: false }, { dx: -10, dy: 2 }],
    ["lines count 16 px", { deltaX: -2, deltaY: 1, deltaMode: 1, ctrlKey: false }, { dx: 32, dy: 16 }],
    ["a pinch is ignored", { deltaX: 10, deltaY: 0, deltaMode: 0, ctrlKey: true }, null],
  ])("a wheel event in %s", (_name, e, move) => {
    expect(wheelMove(e)).toEqual(move);
  });

  it.each([
    [{ dx: 1, dy: 0 }, false],
    [{ dx: 1.5, dy: 0 }, true],
    [{ dx: -14.1, dy: 10 }, true],
    [{ dx: 14, dy: 10 }, false],
  ])("trackpad %j sideways: %s", (move, sideways) => {
    expect(isSideways(move)).toBe(sideways);
  });
});
