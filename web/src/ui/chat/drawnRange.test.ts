import { describe, expect, it } from "vitest";
import { DRAWN, firstDrawn, LET_GO, type DrawnFrom } from "./drawnRange";

/** Where a long chat's newest `DRAWN` start when it opens. */
const AT = 12 * LET_GO;
const chat = (count: number) => Array.from({ length: count }, (_, i) => ({ id: `m${i}` }));

describe("the first message drawn", () => {
  it.each<[string, number, DrawnFrom, number]>([
    ["a short chat is drawn whole", 10, null, 0],
    ["a long one from its newest", AT + DRAWN, null, AT],
    ["following the bottom, new messages move none of those drawn", AT + DRAWN + LET_GO - 1, null, AT],
    ["then the oldest drawn ones go all at once", AT + DRAWN + LET_GO, null, AT + LET_GO],
    ["from the oldest while history loads", 500, "oldest", 0],
    ["from the message kept while reading back", 500, { id: "m120" }, 120],
    ["at least the newest, when the kept one is among them", 500, { id: "m480" }, 500 - DRAWN],
    ["from the newest when the kept one is gone", 500, { id: "gone" }, 500 - DRAWN],
  ])("%s", (_name, count, from, first) => {
    expect(firstDrawn(chat(count), from)).toBe(first);
  });
});
