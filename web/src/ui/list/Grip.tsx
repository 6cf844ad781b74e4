// The island list's grip: drag, arrow keys or a double-click set the list's height within its bounds.

import { useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import { listBounds } from "../layout";
import { listCounts } from "../listCounts";
import { useApp, useViewport } from "../hooks";

/** How far one arrow key moves the list's bottom edge. */
const KEY_STEP = 44;

export function Grip({ boxHeight, onResizing }: { boxHeight: number; onResizing?: (on: boolean) => void }) {
  const [s, d, store] = useApp();
  const viewport = useViewport(store.reports);
  const drag = useRef<{ y: number; height: number } | null>(null);
  const [active, setActive] = useState(false);
  const bounds = listBounds(listCounts(s, d), viewport.height);
  const clamped = (height: number) => Math.min(bounds.max, Math.max(bounds.min, height));

  const end = () => {
    if (!drag.current) return;
    drag.current = null;
    setActive(false);
    onResizing?.(false);
  };
  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    event.currentTarget.setPointerCapture?.(event.pointerId);
    drag.current = { y: event.clientY, height: boxHeight };
    setActive(true);
    onResizing?.(true);
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const start = drag.current;
    if (start) store.setListHeight(clamped(start.height + event.clientY - start.y));
  };
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const step = event.key === "ArrowDown" ? KEY_STEP : event.key === "ArrowUp" ? -KEY_STEP : 0;
    if (step === 0) return;
    event.preventDefault();
    store.setListHeight(clamped(boxHeight + step));
  };
  return (
    <div
      className={active ? "ks-grip ks-active" : "ks-grip"}
      role="separator"
      aria-orientation="horizontal"
      aria-label="Resize buddy list"
      aria-valuenow={Math.round(boxHeight)}
      aria-valuemin={bounds.min}
      aria-valuemax={bounds.max}
      tabIndex={0}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={end}
      onPointerCancel={end}
      onDoubleClick={() => store.setListHeight(null)}
      onKeyDown={onKeyDown}
    />
  );
}
