// Holding a bubble on a touch screen opens its tapback picker; the tap that ends the hold does nothing else.

import { useEffect, useRef, type MouseEvent, type PointerEvent } from "react";
import { vibrate } from "./vibrate";

export const HOLD_MS = 450;
/** A finger that moves further than this during the hold is scrolling. */
const HOLD_TOLERANCE = 8;
const HOLD_VIBRATION_MS = 8;

export interface LongPressHandlers {
  onPointerDown: (e: PointerEvent<HTMLElement>) => void;
  onPointerMove: (e: PointerEvent<HTMLElement>) => void;
  onPointerUp: () => void;
  onPointerCancel: () => void;
  onPointerLeave: () => void;
  onClickCapture: (e: MouseEvent<HTMLElement>) => void;
  onContextMenu: (e: MouseEvent<HTMLElement>) => void;
}

/** The handlers for the bubble's area; none when disabled. `onHold` gets the spot's distance from its left edge. */
export function useLongPress(onHold: (spot: number) => void, enabled: boolean): LongPressHandlers | Record<string, never> {
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const start = useRef<{ x: number; y: number } | null>(null);
  const fired = useRef(false);
  const hold = useRef(onHold);
  hold.current = onHold;

  const cancel = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };
  useEffect(() => cancel, []);
  if (!enabled) return {};

  return {
    onPointerDown: (e) => {
      if (e.pointerType === "mouse") return;
      fired.current = false;
      start.current = { x: e.clientX, y: e.clientY };
      const spot = e.clientX - e.currentTarget.getBoundingClientRect().left;
      cancel();
      timer.current = setTimeout(() => {
        timer.current = null;
        fired.current = true;
        vibrate(HOLD_VIBRATION_MS);
        hold.current(spot);
      }, HOLD_MS);
    },
    onPointerMove: (e) => {
      const from = start.current;
      if (timer.current !== null && from && Math.hypot(e.clientX - from.x, e.clientY - from.y) > HOLD_TOLERANCE) cancel();
    },
    onPointerUp: cancel,
    onPointerCancel: cancel,
    onPointerLeave: cancel,
    onClickCapture: (e) => {
      if (!fired.current) return;
      fired.current = false;
      e.stopPropagation();
      e.preventDefault();
    },
    onContextMenu: (e) => {
      if (timer.current !== null || fired.current) e.preventDefault();
    },
  };
}
