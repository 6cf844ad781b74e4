// The markup editor's stage: the picture fitted to it, the committed shapes, and the shape being drawn.

import { useEffect, useLayoutEffect, useRef, useState, type PointerEvent } from "react";
import {
  addPoint,
  drawShape,
  fitTo,
  worthKeeping,
  type MarkupPicture,
  type MarkupTool,
  type Point,
  type Shape,
} from "../../markup";

/** Pen points closer than this many screen points to the last are dropped. */
const PEN_GAP = 0.8;
/** The backing pixels per point are capped here. */
const MAX_RATIO = 3;

export interface MarkupStageProps {
  picture: MarkupPicture | "failed" | null;
  shapes: Shape[];
  tool: MarkupTool;
  color: string;
  /** The line width in screen points. */
  lineWidth: number;
  onShape: (shape: Shape) => void;
}

function useStageSize(stage: React.RefObject<HTMLDivElement | null>): { w: number; h: number } | null {
  const [size, setSize] = useState<{ w: number; h: number } | null>(null);
  useLayoutEffect(() => {
    const el = stage.current;
    if (!el) return;
    const measure = () => setSize({ w: el.clientWidth, h: el.clientHeight });
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [stage]);
  return size;
}

function backed(canvas: HTMLCanvasElement | null, w: number, h: number, ratio: number): CanvasRenderingContext2D | null {
  if (!canvas) return null;
  const pw = Math.round(w * ratio);
  const ph = Math.round(h * ratio);
  if (canvas.width !== pw) canvas.width = pw;
  if (canvas.height !== ph) canvas.height = ph;
  const ctx = canvas.getContext("2d");
  ctx?.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx?.clearRect(0, 0, w, h);
  return ctx;
}

export function MarkupStage({ picture, shapes, tool, color, lineWidth, onShape }: MarkupStageProps) {
  const stage = useRef<HTMLDivElement>(null);
  const lower = useRef<HTMLCanvasElement>(null);
  const upper = useRef<HTMLCanvasElement>(null);
  const brush = useRef<HTMLDivElement>(null);
  const drawing = useRef<Shape | null>(null);
  const repaint = useRef<number | null>(null);
  const size = useStageSize(stage);
  const ratio = Math.min(MAX_RATIO, globalThis.devicePixelRatio || 1);
  const loaded = picture !== null && picture !== "failed" ? picture : null;
  const fitted = loaded && size && size.w > 0 && size.h > 0 ? fitTo(loaded.width, loaded.height, size.w, size.h) : null;

  // Before paint, so that a shape just kept never blinks out between the two canvases.
  useLayoutEffect(() => {
    if (!loaded || !fitted) return;
    const ctx = backed(lower.current, fitted.w, fitted.h, ratio);
    if (!ctx) return;
    ctx.imageSmoothingEnabled = true;
    ctx.imageSmoothingQuality = "high";
    ctx.drawImage(loaded.image, 0, 0, fitted.w, fitted.h);
    for (const shape of shapes) drawShape(ctx, shape, fitted.scale);
  }, [loaded, fitted?.w, fitted?.h, shapes, ratio]);

  useEffect(
    () => () => {
      if (repaint.current !== null) cancelAnimationFrame(repaint.current);
    },
    [],
  );

  if (!fitted || !loaded) {
    return (
      <div className="ks-mk-stage" ref={stage}>
        {picture === "failed" ? (
          <div className="ks-mk-note">Can't open this picture</div>
        ) : (
          <span className="ks-spinner ks-mk-spinner" role="status" aria-label="Loading" />
        )}
      </div>
    );
  }
  const { w, h, scale } = fitted;

  // The shape in progress is painted on its own canvas, at most once per frame.
  const paintLive = () => {
    if (repaint.current !== null) return;
    repaint.current = requestAnimationFrame(() => {
      repaint.current = null;
      const ctx = backed(upper.current, w, h, ratio);
      if (ctx && drawing.current) drawShape(ctx, drawing.current, scale);
    });
  };
  const at = (e: { clientX: number; clientY: number }, canvas: HTMLCanvasElement): Point => {
    const box = canvas.getBoundingClientRect();
    return { x: (e.clientX - box.left) / scale, y: (e.clientY - box.top) / scale };
  };
  const moveBrush = (e: PointerEvent<HTMLCanvasElement>) => {
    const el = brush.current;
    if (!el || e.pointerType !== "mouse") return;
    const box = e.currentTarget.getBoundingClientRect();
    el.style.display = "block";
    el.style.left = `${e.clientX - box.left}px`;
    el.style.top = `${e.clientY - box.top}px`;
  };

  const onPointerDown = (e: PointerEvent<HTMLCanvasElement>) => {
    if (e.button !== 0) return;
    try {
      e.currentTarget.setPointerCapture(e.pointerId);
    } catch {
      // Drawing works without the capture; only a pointer leaving the canvas ends it early.
    }
    const p = at(e, e.currentTarget);
    drawing.current = { tool, color, width: lineWidth / scale, points: tool === "pen" ? [p] : [p, p] };
    paintLive();
  };
  const onPointerMove = (e: PointerEvent<HTMLCanvasElement>) => {
    moveBrush(e);
    const shape = drawing.current;
    if (!shape) return;
    if (shape.tool === "pen") {
      const moves = e.nativeEvent.getCoalescedEvents?.() ?? [];
      let points = shape.points;
      for (const move of moves.length > 0 ? moves : [e]) points = addPoint(points, at(move, e.currentTarget), PEN_GAP / scale);
      shape.points = points;
    } else {
      shape.points = [shape.points[0], at(e, e.currentTarget)];
    }
    paintLive();
  };
  const finish = (commit: boolean) => {
    const shape = drawing.current;
    drawing.current = null;
    paintLive();
    if (commit && shape && worthKeeping(shape)) onShape(shape);
  };

  const dot = Math.max(6, lineWidth);
  return (
    <div className="ks-mk-stage" ref={stage}>
      <div style={{ position: "relative", width: w, height: h }}>
        <canvas
          ref={lower}
          className="ks-mk-canvas"
          style={{ width: w, height: h, display: "block" }}
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={() => finish(true)}
          onPointerCancel={() => finish(false)}
          onPointerLeave={() => {
            if (brush.current) brush.current.style.display = "none";
          }}
        />
        <canvas ref={upper} className="ks-mk-live" style={{ width: w, height: h }} />
        <div
          ref={brush}
          className="ks-mk-brush"
          style={{
            display: "none",
            width: dot,
            height: dot,
            transform: "translate(-50%, -50%)",
            borderColor: color,
            background: tool === "pen" ? color : "transparent",
          }}
        />
      </div>
    </div>
  );
}
