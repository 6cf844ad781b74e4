import { describe, expect, it } from "vitest";
import type { ChatMessage } from "./messages";
import { keepUnchanged } from "./unchanged";

const msg = (id: string, over: Partial<ChatMessage> = {}): ChatMessage => ({
  id,
  kind: "text",
  text: `text ${id}`,
  own: false,
  ts: 1,
  pending: false,
  failed: false,
  ...over,
});

describe("keepUnchanged", () => {
  it("gives the earlier list back when every bubble is equal, nested parts included", () => {
    const before = [msg("a", { reactions: [{ key: "❤️", count: 1, mine: true }] }), msg("b", { reply: { eventId: "$a" } })];
    const again = [msg("a", { reactions: [{ key: "❤️", count: 1, mine: true }] }), msg("b", { reply: { eventId: "$a" } })];
    expect(keepUnchanged(before, again)).toBe(before);
  });

  it.each([
    ["a new message", [msg("a"), msg("b"), msg("c")], [true, true, false]],
    ["a changed field", [msg("a"), msg("b", { pending: true })], [true, false]],
    ["a field that appeared", [msg("a"), msg("b", { read: true })], [true, false]],
    ["a changed tapback", [msg("a", { reactions: [{ key: "👍", count: 2, mine: false }] }), msg("b")], [false, true]],
    ["a message gone", [msg("b")], [true]],
    ["the order", [msg("b"), msg("a")], [true, true]],
  ] as const)("after %s keeps exactly the unchanged bubbles as they were", (_what, next, kept) => {
    const before = [msg("a"), msg("b")];
    const list = keepUnchanged(before, [...next]);
    expect(list).not.toBe(before);
    expect(list).toEqual(next);
    expect(list.map((m) => before.includes(m))).toEqual(kept);
  });

  it("keeps the bubbles that moved after those that kept their place", () => {
    const before = [msg("a"), msg("b"), msg("c"), msg("d")];
    for (const next of [
      [before[0], msg("c"), msg("d")],
      [msg("a"), msg("d"), msg("b"), msg("c")],
    ]) {
      const list = keepUnchanged(before, next);
      expect(list).toEqual(next);
      expect(list.every((m) => before.includes(m))).toBe(true);
    }
  });

  it("looks at no earlier bubble again when one more comes at the end of a long chat", () => {
    let reads = 0;
    const before = Array.from({ length: 500 }, (_, i) => {
      const m = msg(`m${i}`);
      return Object.defineProperty(m, "id", { get: () => (reads++, `m${i}`), enumerable: true });
    });
    const list = keepUnchanged(before, [...before, msg("new")]);
    expect(list.at(-1)?.id).toBe("new");
    expect(reads).toBeLessThan(10);
  });

  it("takes the first list as it is", () => {
    const list = [msg("a")];
    expect(keepUnchanged(undefined, list)).toBe(list);
  });
});
