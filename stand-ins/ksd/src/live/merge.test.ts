import { describe, expect, it } from "vitest";
import type { Status } from "@ambrel/protocol";
import { applyScore, capAway, mergeStatus } from "./merge";

const NOW = 1_700_000_000_000;
const cur = Math.floor(NOW / 600_000);

describe("mergeStatus", () => {
  it.each<[string, Status[], Status]>([
    ["no device", [], { state: "offline", outPerMin: 0 }],
    [
      "the liveliest state wins",
      [
        { state: "idle", outPerMin: 0 },
        { state: "online", outPerMin: 0 },
      ],
      { state: "online", outPerMin: 0 },
    ],
    [
      "burning devices add their rates; the fastest names the tool",
      [
        { state: "burning", outPerMin: 300, tool: "codex", model: "m1" },
        { state: "burning", outPerMin: 900, tool: "claude-code", surface: "cli" },
        { state: "online", outPerMin: 0 },
      ],
      { state: "burning", outPerMin: 1200, tool: "claude-code", surface: "cli" },
    ],
    [
      "vibing beats online",
      [
        { state: "online", outPerMin: 0 },
        { state: "vibing", outPerMin: 0, tool: "chatgpt" },
      ],
      { state: "vibing", outPerMin: 0, tool: "chatgpt" },
    ],
  ])("%s", (_name, statuses, merged) => {
    expect(mergeStatus(statuses)).toEqual(merged);
  });

  it("Away shows idle at most and hides what is used", () => {
    expect(capAway({ state: "burning", outPerMin: 500, tool: "codex" }, true)).toEqual({ state: "idle", outPerMin: 0 });
    expect(capAway({ state: "offline", outPerMin: 0 }, true)).toEqual({ state: "offline", outPerMin: 0 });
    expect(capAway({ state: "burning", outPerMin: 500 }, false)).toEqual({ state: "burning", outPerMin: 500 });
  });
});

describe("applyScore", () => {
  it("sets and removes single buckets and reports only what changed", () => {
    const map = new Map([[cur - 1, 10]]);
    expect(
      applyScore(
        map,
        [
          [cur - 1, 10],
          [cur, 5],
        ],
        false,
        NOW,
      ),
    ).toEqual([[cur, 5]]);
    expect(applyScore(map, [[cur - 1, 0]], false, NOW)).toEqual([[cur - 1, 0]]);
    expect([...map]).toEqual([[cur, 5]]);
  });

  it("a full list replaces the day but keeps older buckets for the week", () => {
    const map = new Map([
      [cur - 500, 7],
      [cur - 2, 3],
      [cur, 4],
    ]);
    expect(applyScore(map, [[cur, 9]], true, NOW)).toEqual([
      [cur - 2, 0],
      [cur, 9],
    ]);
    expect([...map].sort()).toEqual([
      [cur - 500, 7],
      [cur, 9],
    ]);
  });

  it("leaves out buckets older than a week and buckets from the future", () => {
    const map = new Map<number, number>();
    const changed = applyScore(
      map,
      [
        [cur - 7 * 144, 1],
        [cur - 7 * 144 + 1, 2],
        [cur + 1, 3],
        [cur + 2, 4],
        [cur + 1000, 5],
      ],
      false,
      NOW,
    );
    expect(changed).toEqual([
      [cur - 7 * 144 + 1, 2],
      [cur + 1, 3],
    ]);
    expect([...map]).toEqual([
      [cur - 7 * 144 + 1, 2],
      [cur + 1, 3],
    ]);
  });
});
