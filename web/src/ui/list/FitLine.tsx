// A grey line on one row: the full text when it fits on one line, else the short one, else the full one cut.
// The line's box must take the room the row gives it (a block or a flex item, never a bare inline box, whose
// width is its text's): the invisible copy of the full text is measured against it.

import { useLayoutEffect, useRef, useState, type ReactNode } from "react";
import type { GreyLine } from "./lines";

/** `trailing` follows the text inside the line (a chevron, say), in the copy too, so it counts toward the fit. */
export function FitLine({ line, className, trailing }: { line: GreyLine; className?: string; trailing?: ReactNode }) {
  const box = useRef<HTMLSpanElement | null>(null);
  const probe = useRef<HTMLSpanElement | null>(null);
  const [fits, setFits] = useState(true);
  const distinct = line.short !== undefined && line.short !== line.full;

  useLayoutEffect(() => {
    const node = box.current;
    if (!distinct || !node) return;
    const measure = () => {
      const copy = probe.current;
      if (copy) setFits(copy.getBoundingClientRect().width <= node.getBoundingClientRect().width + 0.5);
    };
    measure();
    if (typeof ResizeObserver !== "function") return;
    // The line's room changes with the row; the copy's width changes when a font it uses arrives.
    const observer = new ResizeObserver(measure);
    observer.observe(node);
    if (probe.current) observer.observe(probe.current);
    return () => observer.disconnect();
  }, [distinct, line.full]);

  const text = distinct && !fits ? line.short! : line.full;
  const classes = ["ks-row-sub", "ks-fit", line.live && "ks-live", className].filter(Boolean).join(" ");
  return (
    <span ref={box} className={classes} title={line.full} style={{ position: "relative", textOverflow: "ellipsis" }}>
      {text}
      {trailing}
      {distinct && (
        <span ref={probe} className="ks-fit-probe" aria-hidden="true">
          {line.full}
          {trailing}
        </span>
      )}
    </span>
  );
}
