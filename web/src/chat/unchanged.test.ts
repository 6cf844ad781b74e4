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

  it("takes the first list as it is", () => {
    const list = [msg("a")];
    expect(keepUnchanged(undefined, list)).toBe(list);
  });
});
