import { describe, expect, it } from "vitest";
import { isStuck, wantsBackfill } from "./scrolling";

describe("isStuck", () => {
  it.each([
    ["at the bottom", 600, true],
    ["39 px up", 561, true],
    ["40 px up", 560, false],
    ["41 px up", 559, false],
  ])("%s", (_name, scrollTop, stuck) => {
    expect(isStuck({ scrollTop, scrollHeight: 1000, clientHeight: 400 })).toBe(stuck);
  });

  it("a list shorter than its box is at the bottom", () => {
    expect(isStuck({ scrollTop: 0, scrollHeight: 300, clientHeight: 400 })).toBe(true);
  });
});

describe("wantsBackfill", () => {
  it.each([
    ["59 px from the top with more history", 59, true, false, true],
    ["60 px from the top", 60, true, false, false],
    ["no more history", 0, false, false, false],
    ["a backfill already running", 0, true, true, false],
  ])("%s", (_name, top, hasMore, running, wants) => {
    expect(wantsBackfill(top, hasMore, running)).toBe(wants);
  });
});
