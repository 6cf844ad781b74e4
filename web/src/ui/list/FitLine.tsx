// A grey line on one row: the full text when it fits on one line, else the short one, else the full one cut.

import { useLayoutEffect, useRef, useState } from "react";
import type { GreyLine } from "./lines";

export function FitLine({ line, className }: { line: GreyLine; className?: string }) {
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
    const observer = new ResizeObserver(measure);
    observer.observe(node);
    return () => observer.disconnect();
  }, [distinct, line.full]);

  const text = distinct && !fits ? line.short! : line.full;
  const classes = ["ks-row-sub", "ks-fit", line.live && "ks-live", className].filter(Boolean).join(" ");
  return (
    <span ref={box} className={classes} style={{ position: "relative", textOverflow: "ellipsis" }}>
      {text}
      {distinct && (
        <span ref={probe} className="ks-fit-probe" aria-hidden="true">
          {line.full}
        </span>
      )}
    </span>
  );
}
