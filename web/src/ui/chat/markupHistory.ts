// The markup editor's drawing as a value: the shapes and the undo history of one opening.

import type { Shape } from "../../markup";

export interface Drawing {
  shapes: Shape[];
  /** Earlier shape lists, the newest last. */
  history: Shape[][];
}

/** A fresh opening: the shapes handed in, nothing to go back to yet. */
export function opened(shapes: Shape[]): Drawing {
  return { shapes, history: [] };
}

export function keep(d: Drawing, shape: Shape): Drawing {
  return { shapes: [...d.shapes, shape], history: [...d.history, d.shapes] };
}

/** The newest list from the history; with none, but shapes handed in on reopening, the list without its last shape. */
export function undo(d: Drawing): Drawing {
  const previous = d.history.at(-1);
  if (previous) return { shapes: previous, history: d.history.slice(0, -1) };
  if (d.shapes.length > 0) return { shapes: d.shapes.slice(0, -1), history: [] };
  return d;
}

/** The empty list, pushed like any change so that it can be undone. */
export function clear(d: Drawing): Drawing {
  return d.shapes.length === 0 ? d : { shapes: [], history: [...d.history, d.shapes] };
}

export function canUndo(d: Drawing): boolean {
  return d.shapes.length > 0 || d.history.length > 0;
}
