import { describe, expect, it } from "vitest";
import { bucketOf } from "../../game";
import { burnedWhen, keyAskLine } from "./lines";

const NOW = Date.UTC(2030, 0, 2, 3, 4, 5);
const MIN = 60_000;
/** Buckets holding tokens in the bucket that covers `ms` before now. */
const at = (ms: number) => new Map([[bucketOf(NOW - ms), 100]]);

describe("when a friend last burned", () => {
  it.each<[string, "burning" | "online", Map<number, number>, string]>([
    ["burning", "burning", new Map(), "burning now"],
    ["no tokens today", "online", new Map(), "nothing today"],
    ["tokens a day ago only", "online", at(25 * 60 * MIN), "nothing today"],
    ["tokens in the current bucket", "online", at(0), "burned just now"],
    // The age counts from the end of the bucket: 03:04:05 less an hour falls in 02:00 to 02:10.
    ["tokens an hour ago", "online", at(60 * MIN), "burned 54m ago"],
  ])("%s", (_, state, buckets, want) => {
    expect(burnedWhen(state, buckets, NOW)).toBe(want);
  });
});

describe("a key ask's line", () => {
  it.each([
    [14 * MIN, "just signed in · wants your chats"],
    [15 * MIN, "asked 15m ago · wants your chats"],
    [3 * 60 * MIN, "asked 3h ago · wants your chats"],
  ])("%i ms old", (age, want) => {
    expect(keyAskLine(NOW - age, NOW)).toBe(want);
  });
});
