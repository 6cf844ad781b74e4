import { describe, expect, it } from "vitest";
import { burnLine, fnv1a, lastBurnAt, runStart, VERBS, verbFor } from "./verbs";

const B = 2_900_000;
/** A time inside bucket B, 123.456 s after it began. */
const NOW = B * 600_000 + 123_456;

const tokensIn = (...buckets: number[]) => new Map(buckets.map((b) => [b, 10]));

describe("fnv1a", () => {
  it.each([
    ["", 0x811c9dc5],
    ["a", 0xe40c292c],
    ["foobar", 0xbf9cf968],
    ["abc:2900000", 2_218_513_850],
    ["é", 513_665_217],
    ["😀", 866_293_256],
  ])("%j hashes to %d", (text, hash) => {
    expect(fnv1a(text)).toBe(hash);
  });
});

describe("runStart", () => {
  const n = B;
  it.each<[string, number[], number]>([
    ["no tokens: a run starts now", [], n],
    ["tokens now only", [n], n],
    ["tokens in the bucket before only", [n - 1], n - 1],
    ["a contiguous run", [n - 4, n - 3, n - 2, n - 1, n], n - 4],
    ["across a gap of one", [n - 3, n - 1], n - 3],
    ["a gap of two ends the run", [n - 4, n - 1, n], n - 1],
    ["tokens only two back: a new run", [n - 2], n],
    ["a run longer than the window stops at its floor", Array.from({ length: 300 }, (_, i) => n - i), n - 144],
    ["a step of two from 143 back ends at 145 back", Array.from({ length: 80 }, (_, i) => n - 1 - 2 * i), n - 145],
  ])("%s", (_, buckets, start) => {
    expect(runStart(tokensIn(...buckets), NOW)).toBe(start);
  });

  it("treats a bucket of 0 as empty", () => {
    expect(
      runStart(
        new Map([
          [B - 2, 10],
          [B - 1, 0],
          [B, 5],
        ]),
        NOW,
      ),
    ).toBe(B - 2);
    expect(
      runStart(
        new Map([
          [B, 0],
          [B - 1, 0],
        ]),
        NOW,
      ),
    ).toBe(B);
  });
});

describe("verbFor", () => {
  it("keeps 21 verbs in their agreed order", () => {
    expect(VERBS).toHaveLength(21);
    expect([VERBS[0], VERBS[14], VERBS[20]]).toEqual(["Bimbling", "Jabberwocking", "Hornswoggling"]);
  });

  it("hashes the id and the run start", () => {
    const now = (B + 2) * 600_000;
    expect(runStart(tokensIn(B, B + 1, B + 2), now)).toBe(B);
    expect(verbFor("abc", tokensIn(B, B + 1, B + 2), now)).toBe("Jabberwocking");
  });

  it("stays the same while the run goes on and differs between people", () => {
    const run = tokensIn(B - 3, B - 2, B - 1, B);
    const later = tokensIn(B - 3, B - 2, B - 1, B, B + 1, B + 2);
    expect(verbFor("u1", later, NOW + 2 * 600_000)).toBe(verbFor("u1", run, NOW));
    const ids = ["u1", "u2", "u3", "u4", "u5", "u6"];
    const verbs = ids.map((id) => verbFor(id, run, NOW));
    expect(new Set(verbs).size).toBeGreaterThan(1);
  });
});

describe("lastBurnAt", () => {
  it.each<[string, Map<number, number>, number | null]>([
    ["tokens now: now itself", tokensIn(B - 5, B), NOW],
    ["an older bucket: its end", tokensIn(B - 10, B - 3), (B - 2) * 600_000],
    ["the oldest bucket of the window", tokensIn(B - 143), (B - 142) * 600_000],
    ["a bucket out of the window", tokensIn(B - 144), null],
    ["a future bucket", tokensIn(B + 1), null],
    ["only zeros", new Map([[B, 0]]), null],
    ["nothing", new Map(), null],
  ])("%s", (_, buckets, at) => {
    expect(lastBurnAt(buckets, NOW)).toBe(at);
  });
});

describe("burnLine", () => {
  it.each<[string | null, string | null, { full: string; short: string }]>([
    ["Claude Code", "3.1k/min", { full: "Fandangling in Claude Code · 3.1k/min", short: "Fandangling · 3.1k/min" }],
    ["Codex", null, { full: "Fandangling in Codex", short: "Fandangling" }],
    [null, "640/min", { full: "Fandangling · 640/min", short: "Fandangling · 640/min" }],
    [null, null, { full: "Fandangling", short: "Fandangling" }],
    ["", "", { full: "Fandangling", short: "Fandangling" }],
  ])("tool %j, rate %j", (tool, rate, line) => {
    expect(burnLine("Fandangling", tool, rate)).toEqual(line);
  });
});
