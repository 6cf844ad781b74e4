import { describe, expect, it } from "vitest";
import { placePicker, type Box, type PickFrom, type PickerBoxes } from "./placement";

describe("placePicker", () => {
  const box = (left: number, top: number, width: number, height: number): Box => ({ left, top, width, height });
  // A list 400 wide from y 100, a bubble 100 × 40 at (150, 300), a picker 200 × 50.
  const boxes = (patch: Partial<PickerBoxes> = {}): PickerBoxes => ({
    view: box(0, 100, 400, 600),
    bubble: box(150, 300, 100, 40),
    picker: { width: 200, height: 50 },
    ...patch,
  });

  it.each<[string, PickFrom, Partial<PickerBoxes>, { left: number; top: number; above: boolean; origin: string }]>([
    ["centred above the bubble", "button", {}, { left: -50, top: -56, above: true, origin: "100px 100%" }],
    ["from a spot on the bubble", 20, {}, { left: -80, top: -56, above: true, origin: "100px 100%" }],
    ["a spot past the bubble is clamped to its edge", 500, {}, { left: 0, top: -56, above: true, origin: "100px 100%" }],
    [
      "from the visible button, its centre and edges",
      "button",
      { button: box(270, 310, 20, 20) },
      { left: 30, top: -46, above: true, origin: "100px 100%" },
    ],
    [
      "a hidden button (no width) leaves the bubble as anchor",
      "button",
      { button: box(0, 0, 0, 0) },
      { left: -50, top: -56, above: true, origin: "100px 100%" },
    ],
    [
      "from the badges, their centre and top",
      "badges",
      { badges: box(220, 290, 40, 20) },
      { left: -10, top: -66, above: true, origin: "100px 100%" },
    ],
    [
      "badges under the picker's span lift it above them when opened from a spot",
      10,
      { badges: box(150, 280, 30, 20) },
      { left: -90, top: -76, above: true, origin: "100px 100%" },
    ],
    [
      "at the top of the list it drops under its anchor",
      "button",
      { bubble: box(150, 130, 100, 40) },
      { left: -50, top: 46, above: false, origin: "100px 0" },
    ],
    [
      "just fitting above: 4 px from the list's top",
      "button",
      { bubble: box(150, 160, 100, 40) },
      { left: -50, top: -56, above: true, origin: "100px 100%" },
    ],
    [
      "at the right edge it stays 4 px inside the list",
      "button",
      { bubble: box(300, 300, 100, 40) },
      { left: -104, top: -56, above: true, origin: "154px 100%" },
    ],
    ["at the left edge likewise", 0, { bubble: box(0, 300, 100, 40) }, { left: 4, top: -56, above: true, origin: "-4px 100%" }],
    [
      "wider than the list: the left bound wins",
      "button",
      { view: box(0, 100, 150, 600), bubble: box(20, 300, 100, 40) },
      { left: -16, top: -56, above: true, origin: "66px 100%" },
    ],
  ])("%s", (_name, from, patch, place) => {
    expect(placePicker(from, boxes(patch))).toEqual(place);
  });
});
