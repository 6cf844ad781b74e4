// The shell's window around the island: room for the shape's shadow and glow, and its size while the shape morphs.

import type { IslandBox } from "./layout";

export interface WindowSize {
  width: number;
  height: number;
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
  return {
    width: box.sheet ? box.width : Math.max(box.width, WIDEST_SHAPE) + 2 * ISLAND_MARGIN.side,
    height: box.height + ISLAND_MARGIN.bottom,
  };
}

/** The window while the shape morphs from one size to another: large enough for both, on each side. */
export function morphWindow(from: WindowSize, to: WindowSize): WindowSize {
  return { width: Math.max(from.width, to.width), height: Math.max(from.height, to.height) };
}

export function sameSize(a: WindowSize, b: WindowSize): boolean {
  return a.width === b.width && a.height === b.height;
}
