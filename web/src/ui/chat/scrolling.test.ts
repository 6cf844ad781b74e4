import { describe, expect, it } from "vitest";
import { followsAfterScroll, isStuck, wantsBackfill } from "./scrolling";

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

describe("followsAfterScroll", () => {
  // The list was seen at the bottom: scroll top 600 of 1000 in a box of 400.
  const seen = { scrollTop: 600, scrollHeight: 1000 };
  const at = (scrollTop: number, scrollHeight: number) => ({ scrollTop, scrollHeight, clientHeight: 400 });
  it.each([
    ["following, its own scroll's event after the content grew", true, at(600, 1700), true],
    ["following, the engine holding its place down as bubbles above grew", true, at(650, 1700), true],
    ["following, the list shrank under it, its event after it grew again", true, at(0, 1700), true],
    ["following, the person scrolls up 41 px", true, at(559, 1000), false],
    ["following, the person scrolls up 39 px", true, at(561, 1000), true],
    ["scrolled up, the content grew, the scroll stops short of the bottom", false, at(650, 1700), false],
    ["scrolled up, a scroll to the bottom", false, at(1300, 1700), true],
  ])("%s", (_name, following, now, follows) => {
    expect(followsAfterScroll(following, seen, now)).toBe(follows);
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
