import { describe, expect, it } from "vitest";
import type { Shape } from "../../markup";
import { canUndo, clear, keep, opened, undo } from "./markupHistory";

const dot = (x: number): Shape => ({ tool: "pen", color: "#fff", width: 2, points: [{ x, y: 0 }] });

describe("the markup drawing's undo", () => {
  it("after reopening with three shapes, undo removes them one by one and then has nothing left", () => {
    let d = opened([dot(1), dot(2), dot(3)]);
    const seen: number[] = [];
    while (canUndo(d)) {
      d = undo(d);
      seen.push(d.shapes.length);
    }
    expect(seen).toEqual([2, 1, 0]);
    expect(undo(d)).toBe(d);
  });

  it("clear then undo brings every shape back; clearing nothing is no change", () => {
    const d = keep(keep(opened([]), dot(1)), dot(2));
    const cleared = clear(d);
    expect(cleared.shapes).toEqual([]);
    expect(undo(cleared).shapes).toEqual([dot(1), dot(2)]);
    expect(clear(opened([]))).toEqual(opened([]));
  });

  it("undo after drawing on a reopened picture goes back through the drawing, then into the handed-in shapes", () => {
    let d = keep(opened([dot(1)]), dot(2));
    d = undo(d);
    expect(d.shapes).toEqual([dot(1)]);
    d = undo(d);
    expect(d.shapes).toEqual([]);
    expect(canUndo(d)).toBe(false);
  });
});
