import { describe, expect, it } from "vitest";
import {
  collectReactions,
  describeReactions,
  MORE_EMOJI,
  reactedLine,
  type ReactionEvent,
  sameEmoji,
  tapback,
  TAPBACKS,
} from "./reactions";

const ME = "@me:hs";
const ADA = "@ada:hs";
const BO = "@bo:hs";

describe("the picker", () => {
  it("offers six tapbacks and 32 more emoji, none of the latter with a selector", () => {
    expect(TAPBACKS.map((t) => t.key)).toEqual(["❤️", "👍", "👎", "😂", "‼️", "❓"]);
    expect(TAPBACKS[0].key).toBe("\u2764\uFE0F");
    expect(TAPBACKS[4].key).toBe("\u203C\uFE0F");
    expect(MORE_EMOJI).toHaveLength(32);
    expect(new Set(MORE_EMOJI).size).toBe(32);
    expect(MORE_EMOJI.some((e) => e.includes("\uFE0F"))).toBe(false);
  });
});

describe("collectReactions", () => {
  const r = (target: string, key: string, sender: string): ReactionEvent => ({ target, key, sender });

  it("groups a heart with and without the selector, in the form that came first", () => {
    const grouped = collectReactions([r("$m", "❤", ADA), r("$m", "❤️", ME)], ME);
    expect(grouped.get("$m")).toEqual([{ key: "❤", count: 2, mine: true }]);
  });

  it("counts a person once per emoji, whichever form they used", () => {
    const grouped = collectReactions([r("$m", "❤", ADA), r("$m", "❤️", ADA), r("$m", "❤", ADA)], ME);
    expect(grouped.get("$m")).toEqual([{ key: "❤", count: 1, mine: false }]);
  });

  it("keeps emoji in their first order, per message, and passes over empty keys", () => {
    const grouped = collectReactions(
      [r("$a", "👍", ADA), r("$a", "😂", BO), r("$b", "👍", ME), r("$a", "👍", BO), r("$a", "", ME)],
      ME,
    );
    expect(grouped.get("$a")).toEqual([
      { key: "👍", count: 2, mine: false },
      { key: "😂", count: 1, mine: false },
    ]);
    expect(grouped.get("$b")).toEqual([{ key: "👍", count: 1, mine: true }]);
  });
});

describe("tapback", () => {
  it.each([
    ["puts one on", [], "👍", [], "👍"],
    ["takes one's own off when picked again", ["👍"], "👍", ["👍"], null],
    ["swaps for another", ["👍"], "😂", ["👍"], "😂"],
    ["takes a bare heart off with the selector form", ["❤"], "❤️", ["❤"], null],
    ["takes every one of one's own off", ["👍", "😂"], "🔥", ["👍", "😂"], "🔥"],
  ])("%s", (_, mine, picked, off, on) => {
    const result = tapback(
      mine.map((key) => ({ key })),
      picked,
    );
    expect(result.off.map((x) => x.key)).toEqual(off);
    expect(result.on).toBe(on);
  });
});

describe("texts", () => {
  it("describes tapbacks for screen readers", () => {
    expect(
      describeReactions(
        [
          { key: "👍", count: 2, mine: true },
          { key: "😂", count: 1, mine: true },
          { key: "🔥", count: 1, mine: false },
        ],
        "Ada",
      ),
    ).toBe("👍 from you and Ada, 😂 from you, 🔥 from Ada");
  });

  const sixty = "x".repeat(60);
  const sixtyOne = `${"y".repeat(58)} zz`;
  it.each([
    [{ kind: "image", text: "📷 Image" }, "👍 your image"],
    [{ kind: "text", text: "  " }, "👍 your message"],
    [{ kind: "voice", text: "🎤 Voice note · 0:05" }, "👍 your message"],
    [{ kind: "text", text: "see\n  you   there" }, "👍 your message: “see you there”"],
    [{ kind: "text", text: sixty }, `👍 your message: “${sixty}”`],
    [{ kind: "text", text: sixtyOne }, `👍 your message: “${"y".repeat(58)}…”`],
    [{ kind: "text", text: "😀".repeat(60) }, `👍 your message: “${"😀".repeat(60)}”`],
    [{ kind: "text", text: "😀".repeat(61) }, `👍 your message: “${"😀".repeat(59)}…”`],
  ] as const)("reactedLine for %j", (message, line) => {
    expect(reactedLine({ key: "👍", message })).toBe(line);
  });
});

describe("sameEmoji", () => {
  it("ignores the presentation selector and nothing else", () => {
    expect(sameEmoji("‼", "‼️")).toBe(true);
    expect(sameEmoji("👍", "👎")).toBe(false);
  });
});
