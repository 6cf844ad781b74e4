// Where the tapback picker opens: above its anchor when it fits in the message list, else under it.

/** Where a picker opens from: the smiley button, the badges, or a spot this many pixels from the bubble's left. */
export type PickFrom = "button" | "badges" | number;

/** The picker's gap to its anchor. */
export const PICKER_GAP = 6;
/** The least distance between the picker and the list's edges. */
export const PICKER_MARGIN = 4;

/** A box in page coordinates. */
export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface PickerBoxes {
  /** The message list. */
  view: Box;
  /** The bubble's area, which the picker's position is relative to. */
  bubble: Box;
  badges?: Box | null;
  button?: Box | null;
  /** The picker's own size. */
  picker: { width: number; height: number };
}

export interface PickerPlace {
  /** From the bubble's area's left and top edges. */
  left: number;
  top: number;
  above: boolean;
  /** The transform origin, so the picker grows out of its anchor. */
  origin: string;
}

function anchorOf(from: PickFrom, { bubble, badges, button }: PickerBoxes) {
  const anchor = {
    x: bubble.left + (typeof from === "number" ? Math.min(Math.max(from, 0), bubble.width) : bubble.width / 2),
    top: bubble.top,
    bottom: bubble.top + bubble.height,
  };
  // A button or badges hidden by the stylesheet have no width, and the bubble stays the anchor.
  if (from === "button" && button && button.width > 0) {
    return { x: button.left + button.width / 2, top: button.top, bottom: button.top + button.height };
  }
  if (from === "badges" && badges && badges.width > 0) return { ...anchor, x: badges.left + badges.width / 2, top: badges.top };
  return anchor;
}

export function placePicker(from: PickFrom, boxes: PickerBoxes): PickerPlace {
  const { view, bubble, badges, picker } = boxes;
  const anchor = anchorOf(from, boxes);
  const viewRight = view.left + view.width;
  // The left bound wins over the right one when the picker is wider than the list.
  let left = Math.min(anchor.x - picker.width / 2, viewRight - PICKER_MARGIN - picker.width);
  left = Math.max(left, view.left + PICKER_MARGIN);
  let ceiling = anchor.top - PICKER_GAP;
  if (badges && badges.left < left + picker.width && badges.left + badges.width > left) {
    ceiling = Math.min(ceiling, badges.top - PICKER_GAP);
  }
  const above = ceiling - picker.height >= view.top + PICKER_MARGIN;
  const top = above ? ceiling - picker.height : anchor.bottom + PICKER_GAP;
  return {
    left: left - bubble.left,
    top: top - bubble.top,
    above,
    origin: `${Math.round(anchor.x - left)}px ${above ? "100%" : "0"}`,
  };
}
