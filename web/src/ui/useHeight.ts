// Reports a box's bounding height in whole pixels at once and on every change of its size.

import { useLayoutEffect, useRef, type RefObject } from "react";

/**
 * Calls `onHeight` with the element's height rounded up, when first laid out, whenever `again` changes,
 * and on every change of its size (without a resize observer only the first two).
 */
export function useReportedHeight<T extends HTMLElement>(
  onHeight: ((height: number) => void) | undefined,
  again: unknown = null,
): RefObject<T | null> {
  const ref = useRef<T | null>(null);
  const callback = useRef(onHeight);
  callback.current = onHeight;
  const last = useRef<number | null>(null);

  useLayoutEffect(() => {
    const node = ref.current;
    if (!node) return;
    const report = (force: boolean) => {
      const height = Math.ceil(node.getBoundingClientRect().height);
      if (!force && height === last.current) return;
      last.current = height;
      callback.current?.(height);
    };
    report(true);
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => report(false));
    observer.observe(node);
    return () => observer.disconnect();
  }, [again]);
  return ref;
}
