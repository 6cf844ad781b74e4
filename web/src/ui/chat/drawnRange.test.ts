import { describe, expect, it } from "vitest";
import { DRAWN, firstDrawn, LET_GO, type DrawnFrom } from "./drawnRange";

const chat = (count: number) => Array.from({ length: count }, (_, i) => ({ id: `m${i}` }));

describe("the first message drawn", () => {
  it.each<[string, number, DrawnFrom, number]>([
    ["a short chat is drawn whole", 10, null, 0],
    ["a long one from its newest", 500, null, 500 - DRAWN],
    ["following the bottom, from the first drawn as the newest came", 400 + DRAWN + 10, { following: "m400" }, 400],
    ["following, one short of LET_GO more, still from it", 400 + DRAWN + LET_GO - 1, { following: "m400" }, 400],
    ["following, the oldest drawn go once LET_GO more have come", 400 + DRAWN + LET_GO, { following: "m400" }, 400 + LET_GO],
    ["following, from the newest when the first drawn is gone", 500, { following: "gone" }, 500 - DRAWN],
    ["from the oldest while history loads", 500, "oldest", 0],
    ["from the message kept while reading back", 500, { id: "m120" }, 120],
    ["at least the newest, when the kept one is among them", 500, { id: "m480" }, 500 - DRAWN],
    ["from the newest when the kept one is gone", 500, { id: "gone" }, 500 - DRAWN],
  ])("%s", (_name, count, from, first) => {
    expect(firstDrawn(chat(count), from)).toBe(first);
  });
});
