import { beforeEach, describe, expect, it } from "vitest";
import { scoreEmoji } from "./search";
import {
  CATEGORIES,
  bigEmoji,
  closedShortcode,
  insertAt,
  loadEmoji,
  loadRecent,
  loadTone,
  parseEmoji,
  pushRecent,
  replaceShortcode,
  saveRecent,
  searchEmoji,
  shortcodeAt,
  withTone,
  type EmojiTable,
} from ".";

let table: EmojiTable;
beforeEach(async () => {
  table ??= await loadEmoji();
});

const byEmoji = (e: string) => table.list.find((row) => row.e === e)!;

describe("the generated table", () => {
  it("holds one row per emoji up to Emoji 15.0, each with its own shortcodes", () => {
    const { list } = table;
    expect(list.length).toBe(1870);
    const perSection = CATEGORIES.map((_, i) => list.filter((e) => e.cat === i).length);
    expect(perSection).toEqual([529, 157, 128, 218, 85, 261, 223, 269]);
    // Sections run in order, so the table is grouped by them.
    expect(list.every((e, i) => i === 0 || list[i - 1]!.cat <= e.cat)).toBe(true);
    const codes = list.flatMap((e) => e.codes);
    expect(codes.length).toBe(1913);
    expect(new Set(codes).size).toBe(codes.length);
    expect(codes.every((code) => /^[a-z0-9_+-]{1,40}$/.test(code))).toBe(true);
    expect(list.every((e) => e.codes.length > 0)).toBe(true);
    expect(list.filter((e) => e.codes.length > 1).length).toBe(40);
    expect(list.filter((e) => e.e.includes("\uFE0F")).length).toBe(344);
    expect(new Set(list.map((e) => e.e)).size).toBe(list.length);
    expect(table.byCode.size).toBe(1913);
  });

  it.each([
    ["🫨", true],
    ["🐦‍⬛", true],
    ["🐦‍🔥", false],
    ["🍋‍🟩", false],
    ["🙂‍↔️", false],
    ["🏻", false],
  ])("%s is in the table: %s", (e, present) => {
    expect(table.list.some((row) => row.e === e)).toBe(present);
  });

  it.each([
    ["👍", 0, true, "thumbs up", ["+1", "thumbsup"]],
    ["🇬🇧", 7, false, "flag: united kingdom", ["gb", "uk"]],
    ["1️⃣", 6, false, "keycap: 1", ["one"]],
    ["✌️", 0, true, "victory hand", ["v"]],
    ["🏳️‍🌈", 7, false, "rainbow flag", ["rainbow_flag"]],
  ])("%s: section %i, toned %s, %s", (e, cat, skin, name, codes) => {
    expect(byEmoji(e)).toMatchObject({ cat, skin, name, codes });
  });

  it("parses leniently: empty first fields skipped, missing fields empty, the first row keeps a shared code", () => {
    const parsed = parseEmoji(
      "😀\t0\t0\tgrinning face\tgrinning smile\thappy\n\t0\t0\tx\tx\t\n😃\t0\t0\n😄\t0\t0\tsmile\tsmile\t",
    );
    expect(parsed.list.map((e) => [e.e, e.name, e.codes, e.tags])).toEqual([
      ["😀", "grinning face", ["grinning", "smile"], ["happy"]],
      ["😃", "", [], []],
      ["😄", "smile", ["smile"], []],
    ]);
    expect(parsed.byCode.get("smile")!.e).toBe("😀");
  });

  it("loads once", async () => {
    expect(await loadEmoji()).toBe(table);
  });
});

describe("skin tones", () => {
  it.each([
    ["✌️", 3, "\u270C\u{1F3FD}"],
    ["👍", 0, "👍"],
    ["👍", 5, "👍\u{1F3FF}"],
    ["🧑‍🚒", 1, "🧑\u{1F3FB}\u200D🚒"],
    ["🔥", 4, "🔥"],
  ])("%s in tone %i", (e, tone, want) => {
    expect(withTone(byEmoji(e), tone)).toBe(want);
  });
});

describe("search", () => {
  it("orders ':fir' by score, ties in table order", () => {
    const found = scoreEmoji(table.list, ":fir").slice(0, 6);
    expect(found.map(({ emoji, score }) => [emoji.e, score])).toEqual([
      ["🔥", 74],
      ["🎆", 69],
      ["🧑‍🚒", 67],
      ["🚒", 67],
      ["🧨", 67],
      ["🧯", 61],
    ]);
  });

  it.each([
    ["thumbs up", "👍", 123],
    ["+1", "👍", 100],
    [":fire:", "🔥", 100],
    ["FIRE", "🔥", 100],
  ])("%s finds %s first with %i", (query, e, score) => {
    expect(scoreEmoji(table.list, query)[0]).toMatchObject({ emoji: { e }, score });
  });

  it("every word must match; blank queries and limits", () => {
    expect(searchEmoji(table.list, "fire zzzqqq")).toEqual([]);
    expect(searchEmoji(table.list, "  :  ")).toEqual([]);
    expect(searchEmoji(table.list, "heart", 3)).toHaveLength(3);
  });

  it("scores keywords and containment below names", () => {
    const list = parseEmoji("A\t0\t0\tsun face\tsunny\tbright\nB\t0\t0\tmoon\tmoon\tbrightness\nC\t0\t0\tabrightx\tc\t").list;
    expect(scoreEmoji(list, "bright").map(({ emoji, score }) => [emoji.e, score])).toEqual([
      ["A", 25],
      ["B", 16],
      ["C", 5],
    ]);
  });
});

describe("shortcodes while typing", () => {
  it.each<[string, number, { start: number; query: string } | null]>([
    [":fi", 3, { start: 0, query: "fi" }],
    ["hi :Fi", 6, { start: 3, query: "fi" }],
    ["👍:fi", 5, { start: 2, query: "fi" }],
    ["hi :f", 5, null],
    ["10:30", 5, null],
    ["https://x", 9, null],
    ["see http:ab", 11, null],
    ["::fi", 4, null],
    ["a:fi", 4, null],
    ["(:thumbs_up", 11, { start: 1, query: "thumbs_up" }],
    [":fire rest", 5, { start: 0, query: "fire" }],
    [":fire rest", 7, null],
  ])("%j with the caret at %i", (text, caret, want) => {
    expect(shortcodeAt(text, caret)).toEqual(want);
  });

  it.each([
    ["hi :fi", 3, 6, { text: "hi 🔥 ", caret: 6 }],
    ["hi :fi:", 3, 6, { text: "hi 🔥 ", caret: 6 }],
    [":fi rest", 0, 3, { text: "🔥 rest", caret: 3 }],
    [":fiend", 0, 3, { text: "🔥 end", caret: 3 }],
  ])("taking 🔥 for %j", (text, start, caret, want) => {
    expect(replaceShortcode(text, start, caret, "🔥")).toEqual(want);
  });

  it.each<[string, number, number, { text: string; caret: number } | null]>([
    ["so :fire:", 9, 0, { text: "so 🔥", caret: 5 }],
    [":FIRE: now", 6, 0, { text: "🔥 now", caret: 2 }],
    [":+1:", 4, 2, { text: "👍\u{1F3FC}", caret: 4 }],
    ["10:30:", 6, 0, null],
    ["a:fire:", 7, 0, null],
    [":nosuchcode:", 12, 0, null],
    [":fire", 5, 0, null],
  ])("closing %j", (text, caret, tone, want) => {
    const got = closedShortcode(text, caret, table, tone);
    expect(got && { text: got.text, caret: got.caret }).toEqual(want);
  });

  it("inserts in place of a selection", () => {
    expect(insertAt("abcd", 1, 3, "🔥")).toEqual({ text: "a🔥d", caret: 3 });
    expect(insertAt("ab", 2, 2, "🔥")).toEqual({ text: "ab🔥", caret: 4 });
  });
});

describe("big emoji", () => {
  it.each([
    ["👍👍👍", 3],
    ["👍 👍", 2],
    [" 🇬🇧 ", 1],
    ["#️⃣", 1],
    ["🧑🏽‍🚒", 1],
    ["❤️", 1],
    ["👍👍👍👍", 0],
    ["👍a", 0],
    ["1", 0],
    ["©", 0],
    ["", 0],
    ["👍".repeat(2) + " ".repeat(70), 2],
    ["👍" + " ".repeat(70) + "👍", 0],
  ])("%j gives %i", (text, n) => {
    expect(bigEmoji(text)).toBe(n);
  });
});

describe("Recent and tone in storage", () => {
  const store = new Map<string, string>();
  beforeEach(() => {
    store.clear();
    (globalThis as { localStorage?: unknown }).localStorage = {
      getItem: (k: string) => store.get(k) ?? null,
      setItem: (k: string, v: string) => void store.set(k, v),
    };
  });

  it("puts the newest first, once, and keeps 24", () => {
    const full = Array.from({ length: 24 }, (_, i) => String(i));
    expect(pushRecent(full, "5")).toEqual(["5", ...full.filter((x) => x !== "5")]);
    expect(pushRecent(full, "new")).toEqual(["new", ...full.slice(0, 23)]);
    saveRecent(["🔥", "👍"]);
    expect(loadRecent()).toEqual(["🔥", "👍"]);
  });

  it.each([
    ["not json", []],
    ['{"a":1}', []],
    ['["🔥", 3, null, "👍"]', ["🔥", "👍"]],
    [JSON.stringify(Array.from({ length: 30 }, (_, i) => String(i))), Array.from({ length: 24 }, (_, i) => String(i))],
  ])("Recent stored as %s", (stored, want) => {
    store.set("kestrune.emoji.recent", stored);
    expect(loadRecent()).toEqual(want);
  });

  it.each([
    ["3", 3],
    ["0", 0],
    ["5", 5],
    ["7", 0],
    ["2.5", 0],
    ["-1", 0],
    ["x", 0],
  ])("a stored tone of %j reads %i", (stored, tone) => {
    store.set("kestrune.emoji.tone", stored);
    expect(loadTone()).toBe(tone);
  });

  it("storage that throws counts as absent", () => {
    (globalThis as { localStorage?: unknown }).localStorage = {
      getItem: () => {
        throw new Error("blocked");
      },
      setItem: () => {
        throw new Error("full");
      },
    };
    expect(loadRecent()).toEqual([]);
    expect(loadTone()).toBe(0);
    expect(() => saveRecent(["🔥"])).not.toThrow();
  });
});
