// Closes a popup on Escape or on a press outside its parts; both are heard before anything else on the page.

import { useEffect } from "react";

/** While `open`, Escape (which then goes no further) or a pointer press outside what `inside` accepts calls `close`. */
export function useDismiss(open: boolean, inside: (target: EventTarget | null) => boolean, close: () => void): void {
  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.stopPropagation();
      e.preventDefault();
      close();
    };
    const onDown = (e: PointerEvent) => {
      if (!inside(e.target)) close();
    };
    window.addEventListener("keydown", onKey, true);
    document.addEventListener("pointerdown", onDown, true);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      document.removeEventListener("pointerdown", onDown, true);
    };
  }, [open]);
}
