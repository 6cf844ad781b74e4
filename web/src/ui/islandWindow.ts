// The shell's window around the island: room for the shape's shadow and glow, and its size while the shape morphs.

import type { ShapeBox } from "../desktop";
import type { IslandBox } from "./layout";

/** The window, and the shape's box in it: the only part that takes the pointer, the rest lets it through. */
export interface WindowSize {
  width: number;
  height: number;
  shape: ShapeBox;
}

/**
 * Transparent room beside and under the shape, reaching as far as its widest shadow: the expanded drop shadow
 * (24 px down, 60 px of blur) and the flare (8 px down, 10 px spread, 44 px of blur). The shape hangs from the
 * window's top edge, so there is none above it.
 */
export const ISLAND_MARGIN = { side: 60, bottom: 84 } as const;

/** The morph of the shape's width, height and corners (the stylesheet's island transition). */
export const MORPH_MS = 500;

/** The widest shape that is not a sheet: the message banner and the sign-in, Settings and extension islands. */
const WIDEST_SHAPE = 440;

/**
 * The window that holds the shape and its shadow. It is as wide as the widest shape in every mode, so it never
 * moves sideways: while the window changes size the picture it still shows is the last one, drawn from its top
 * left corner, and only a window that keeps its left edge shows that picture where it was. A sheet spans the
 * whole width and needs no room beside it.
 */
export function islandWindow(box: IslandBox): WindowSize {
  const width = box.sheet ? box.width : Math.max(box.width, WIDEST_SHAPE) + 2 * ISLAND_MARGIN.side;
  return { width, height: box.height + ISLAND_MARGIN.bottom, shape: hungFromTop(width, box.width, box.height) };
}

/** A shape hung from the top centre of a window this wide. */
function hungFromTop(window: number, width: number, height: number): ShapeBox {
  return { x: (window - width) / 2, y: 0, width, height };
}

/**
 * The window while the shape morphs from one size to another: large enough for both, on each side, and taking the
 * pointer on the box that holds both shapes.
 */
export function morphWindow(from: WindowSize, to: WindowSize): WindowSize {
  const width = Math.max(from.width, to.width);
  return {
    width,
    height: Math.max(from.height, to.height),
    shape: hungFromTop(width, Math.max(from.shape.width, to.shape.width), Math.max(from.shape.height, to.shape.height)),
  };
}

/** The same window with the same shape's box. */
export function sameSize(a: WindowSize, b: WindowSize): boolean {
  const [p, q] = [a.shape, b.shape];
  return (
    a.width === b.width && a.height === b.height && p.x === q.x && p.y === q.y && p.width === q.width && p.height === q.height
  );
}
