import { describe, expect, it } from "vitest";
import { applyBuckets, bucketsFrom, friendFrom, statusOf } from "./records";
import { friendLive } from "../test/storeHarness";

describe("bucketsFrom", () => {
  it("keeps pairs of finite numbers with a count above 0, a later pair winning", () => {
    const list = [[1, 10], [2, 0], [3, -4], [4], [5, 6, 7], "x", [Number.NaN, 3], [6, Infinity], [7, "9"], [1, 12]];
    expect([...bucketsFrom(list as never)]).toEqual([[1, 12]]);
  });

  it("reads an absent list as empty", () => {
    expect(bucketsFrom(undefined).size).toBe(0);
  });
});

describe("applyBuckets", () => {
  const before = new Map([
    [1, 10],
    [2, 20],
  ]);

  it.each([
    [
      "sets and removes single buckets",
      [
        [2, 0],
        [3, 30],
        [1, -1],
      ],
      false,
      [[3, 30]],
    ],
    ["removes for a count that is no number", [[2, "x"]], false, [[1, 10]]],
    [
      "skips non-pairs and non-finite buckets",
      [[Infinity, 5], [9], 4],
      false,
      [
        [1, 10],
        [2, 20],
      ],
    ],
    [
      "changes nothing without pairs",
      [],
      false,
      [
        [1, 10],
        [2, 20],
      ],
    ],
    ["empties the map for a full empty list", [], true, []],
    ["replaces the map for a full list", [[5, 50]], true, [[5, 50]]],
  ])("%s", (_name, list, full, after) => {
    expect([...applyBuckets(before, list as never, full)]).toEqual(after);
    expect([...before]).toEqual([
      [1, 10],
      [2, 20],
    ]);
  });
});

describe("statusOf and friendFrom", () => {
  it("keeps only the five status fields", () => {
    const frame = { t: "st", id: "x", state: "burning", outPerMin: 9, tool: "codex", model: "m", surface: "cli" };
    expect(statusOf(frame as never)).toEqual({ state: "burning", outPerMin: 9, tool: "codex", model: "m", surface: "cli" });
  });

  it("fills the defaults of a record and takes flags only when exactly true", () => {
    const record = { ...friendLive("ann"), statusEmoji: undefined, away: "yes", quiet: true, dl: 0 };
    const friend = friendFrom(record as never);
    expect(friend).toMatchObject({ statusEmoji: "", away: false, quiet: true, status: { state: "online", outPerMin: 0 } });
    expect("delivered" in friend).toBe(false);
    expect(friendFrom(friendLive("bo", { dl: 5 })).delivered).toBe(5);
  });
});
