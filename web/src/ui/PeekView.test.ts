import { describe, expect, it } from "vitest";
import { duelShare } from "./PeekView";

describe("duelShare", () => {
  it.each([
    [300, 700, 30],
    [0, 0, 50],
    [0, 500, 0],
    [1, 2, 33.3],
    [2, 1, 66.7],
    [900, 100, 90],
  ])("%i against %i is %d %%", (mine, theirs, share) => {
    expect(duelShare(mine, theirs)).toBe(share);
  });
});
