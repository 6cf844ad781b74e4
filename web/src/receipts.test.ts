import { describe, expect, it } from "vitest";
import type { ChatMessage } from "./chat/messages";
import { deliveredPoint, deliveredUpTo, furthest, readByThemUpTo, receipt } from "./receipts";

function message(id: string, fields: Partial<ChatMessage> = {}): ChatMessage {
  return { id, kind: "text", text: id, own: true, ts: 100, pending: false, failed: false, ...fields };
}

describe("readByThemUpTo", () => {
  it("is the newest sent message at or before the friend's read point, past those after it", () => {
    const a = message("a");
    const b = message("b", { own: false });
    const c = message("c");
    const d = message("d");
    const sentAt = new Map([
      [a, 0],
      [c, 2],
      [d, 4],
    ]);
    expect(readByThemUpTo([a, b, c, d], sentAt, 3)).toBe(2);
    expect(readByThemUpTo([a, b, c, d], sentAt, 1)).toBe(0);
  });

  it("reads nothing when the read point is before every sent message", () => {
    const a = message("a", { ts: 5 });
    const pending = message("p", { pending: true });
    expect(readByThemUpTo([a, pending], new Map([[a, 3]]), 2)).toBe(-1);
    expect(readByThemUpTo([a, pending], new Map([[a, 0]]), -1)).toBe(-1);
  });
});

describe("receipt", () => {
  it.each([
    [{ failed: true, pending: true }, 0, "failed"],
    [{ pending: true }, 1000, "sending"],
    [{ read: true }, 0, "read"],
    [{ ts: 100 }, 100, "delivered"],
    [{ ts: 101 }, 100, "sent"],
    [{}, 0, "sent"],
  ] as const)("%j with delivered up to %i is %s", (fields, upTo, tick) => {
    expect(receipt(message("m", fields), upTo)).toBe(tick);
  });
});

describe("delivery points", () => {
  it("takes the newest of the friend's arrived messages", () => {
    const list = [
      message("a", { own: false, ts: 10 }),
      message("b", { own: false, ts: 30 }),
      message("c", { own: false, ts: 50, kind: "undecryptable" }),
      message("d", { own: false, ts: 60, pending: true }),
      message("e", { ts: 70 }),
      message("f", { own: false, ts: 20 }),
    ];
    expect(deliveredPoint(list)).toBe(30);
    expect(deliveredPoint([message("x")])).toBeUndefined();
  });

  it.each([
    [undefined, undefined, undefined],
    [0, 0, undefined],
    [5, undefined, 5],
    [undefined, 7, 7],
    [9, 3, 9],
  ])("furthest(%s, %s) is %s", (a, b, point) => {
    expect(furthest(a, b)).toBe(point);
  });

  it("reads a friend's delivered time", () => {
    expect(deliveredUpTo({ delivered: 42 })).toBe(42);
    expect(deliveredUpTo({})).toBe(0);
    expect(deliveredUpTo({ delivered: null })).toBe(0);
  });
});
