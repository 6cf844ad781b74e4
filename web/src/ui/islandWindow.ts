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

/** The window that holds the shape and its shadow. A sheet spans the whole width and needs no room beside it. */
export function islandWindow(box: IslandBox): WindowSize {
  return {
    width: box.width + (box.sheet ? 0 : 2 * ISLAND_MARGIN.side),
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
