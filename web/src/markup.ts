// Picture markup: the shapes drawn over a picture, how each is painted, and the flattened file that is sent.

import { IMAGE_TYPES, MAX_IMAGE_BYTES } from "./media";

export type MarkupTool = "pen" | "arrow" | "rect";

/** A position in the picture's own pixels, so shapes stay put whatever size the editor shows it at. */
export interface Point {
  x: number;
  y: number;
}

export interface Shape {
  tool: MarkupTool;
  /** CSS colour text. */
  color: string;
  /** The line width in picture pixels. */
  width: number;
  /** The pen's points in order; an arrow's tail and tip; a box's two corners. */
  points: Point[];
}

export interface MarkupResult {
  /** The picture to send, drawing included. */
  file: Blob;
  /** The picture that was drawn on. */
  original: Blob;
  shapes: Shape[];
  name: string;
}

/** The colours, the first being the default. */
export const MARKUP_COLORS = [
  { name: "Iris", color: "#5B3FD9" },
  { name: "Red", color: "#FF453A" },
  { name: "Yellow", color: "#FFD60A" },
  { name: "Green", color: "#30D158" },
  { name: "White", color: "#F5F5F7" },
] as const;

/** Line widths in screen points while drawing; Medium is the default. */
export const MARKUP_SIZES = [
  { name: "Thin", width: 3 },
  { name: "Medium", width: 6 },
  { name: "Thick", width: 11 },
] as const;

/** The longest side a marked-up picture is sent at. */
export const MARKUP_MAX_SIDE = 4096;

/** The toolbar's tools in order, with the key that picks each. */
export const TOOLS: readonly { tool: MarkupTool; label: string; key: string }[] = [
  { tool: "pen", label: "Pen", key: "P" },
  { tool: "arrow", label: "Arrow", key: "A" },
  { tool: "rect", label: "Box", key: "R" },
];

/** The JPEG qualities tried, in order, when the PNG is missing or too big. */
const JPEG_QUALITIES = [0.92, 0.82, 0.7];
/** The shadow under every shape, so any colour stays readable on light and dark screens. */
const SHADOW = "rgba(0, 0, 0, 0.35)";
const PICTURE_EXTENSION = /\.(png|jpe?g|gif|webp|heic|heif|avif|tiff?|bmp)$/i;

function distance(a: Point, b: Point): number {
  return Math.hypot(b.x - a.x, b.y - a.y);
}

/** The pen's points with `point` added, unless it lies closer than `minGap` to the last one. */
export function addPoint(points: Point[], point: Point, minGap: number): Point[] {
  const last = points[points.length - 1];
  if (last && distance(last, point) < minGap) return points;
  return [...points, point];
}

/** The box between two corners, whichever way it was dragged. */
export function rectFrom(a: Point, b: Point): { x: number; y: number; w: number; h: number } {
  return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), w: Math.abs(b.x - a.x), h: Math.abs(b.y - a.y) };
}

/** An arrow's head: its two back corners and the neck, where the shaft stops. */
export function arrowHead(from: Point, to: Point, width: number): { left: Point; right: Point; neck: Point } {
  const length = distance(from, to);
  const size = length === 0 ? 3.6 * width : Math.min(Math.max(3.6 * width, 10), 0.6 * length);
  const angle = Math.atan2(to.y - from.y, to.x - from.x);
  const behind = (turn: number, back: number): Point => ({
    x: to.x - back * Math.cos(angle + turn),
    y: to.y - back * Math.sin(angle + turn),
  });
  return {
    left: behind(-Math.PI / 7, size),
    right: behind(Math.PI / 7, size),
    neck: behind(0, size * Math.cos(Math.PI / 7) * 0.7),
  };
}

/** Whether a finished shape stays: a pen with any point; an arrow or box dragged far enough (a click draws nothing). */
export function worthKeeping(shape: Shape): boolean {
  if (shape.tool === "pen") return shape.points.length > 0;
  const [a, b] = shape.points;
  return a !== undefined && b !== undefined && distance(a, b) >= Math.max(4, shape.width);
}

/** The size a picture is sent at: its own, unless its longest side exceeds `max`. */
export function exportSize(w: number, h: number, max: number): { w: number; h: number } {
  const longest = Math.max(w, h);
  if (longest <= max) return { w, h };
  const scale = max / longest;
  return { w: Math.max(1, Math.round(w * scale)), h: Math.max(1, Math.round(h * scale)) };
}

/** The sent file's name: the given name without a picture extension ("image" when nothing is left) and the type's. */
export function markupName(original: string, type: string): string {
  const base = original.replace(PICTURE_EXTENSION, "") || "image";
  return `${base}${type === "image/jpeg" ? ".jpg" : ".png"}`;
}

/** The size a picture is shown at on the stage (enlarged at most twice) and its scale in screen points per pixel. */
export function fitTo(
  pictureW: number,
  pictureH: number,
  stageW: number,
  stageH: number,
): { w: number; h: number; scale: number } {
  const s = Math.min(stageW / pictureW, stageH / pictureH, 2);
  const w = Math.max(1, Math.floor(pictureW * s));
  const h = Math.max(1, Math.floor(pictureH * s));
  return { w, h, scale: w / pictureW };
}

/** What of a 2D canvas context the shapes are drawn with. */
export type DrawContext = Pick<
  CanvasRenderingContext2D,
  | "save"
  | "restore"
  | "beginPath"
  | "closePath"
  | "moveTo"
  | "lineTo"
  | "quadraticCurveTo"
  | "arcTo"
  | "arc"
  | "stroke"
  | "fill"
  | "strokeStyle"
  | "fillStyle"
  | "lineWidth"
  | "lineCap"
  | "lineJoin"
  | "shadowColor"
  | "shadowBlur"
  | "shadowOffsetX"
  | "shadowOffsetY"
>;

function scaled(p: Point, scale: number): Point {
  return { x: p.x * scale, y: p.y * scale };
}

function drawPen(ctx: DrawContext, points: Point[], w: number): void {
  const [first] = points;
  if (points.length === 1 || (points.length === 2 && distance(first, points[1]) < 0.5)) {
    ctx.beginPath();
    ctx.arc(first.x, first.y, w / 2, 0, Math.PI * 2);
    ctx.fill();
    return;
  }
  ctx.beginPath();
  ctx.moveTo(first.x, first.y);
  // Each inner point is a curve's control, ending halfway to the next point, so the line bends smoothly.
  for (let i = 1; i < points.length - 1; i++) {
    const p = points[i];
    const next = points[i + 1];
    ctx.quadraticCurveTo(p.x, p.y, (p.x + next.x) / 2, (p.y + next.y) / 2);
  }
  const last = points[points.length - 1];
  ctx.lineTo(last.x, last.y);
  ctx.stroke();
}

function drawBox(ctx: DrawContext, a: Point, b: Point, w: number): void {
  const box = rectFrom(a, b);
  const r = Math.max(0, Math.min(1.6 * w, box.w / 2, box.h / 2));
  const right = box.x + box.w;
  const bottom = box.y + box.h;
  ctx.beginPath();
  ctx.moveTo(box.x + r, box.y);
  ctx.arcTo(right, box.y, right, bottom, r);
  ctx.arcTo(right, bottom, box.x, bottom, r);
  ctx.arcTo(box.x, bottom, box.x, box.y, r);
  ctx.arcTo(box.x, box.y, right, box.y, r);
  ctx.closePath();
  ctx.stroke();
}

function drawArrow(ctx: DrawContext, tail: Point, tip: Point, w: number): void {
  const head = arrowHead(tail, tip, w);
  ctx.beginPath();
  ctx.moveTo(tail.x, tail.y);
  ctx.lineTo(head.neck.x, head.neck.y);
  ctx.stroke();
  ctx.beginPath();
  ctx.moveTo(tip.x, tip.y);
  ctx.lineTo(head.left.x, head.left.y);
  ctx.lineTo(head.right.x, head.right.y);
  ctx.closePath();
  ctx.lineWidth = Math.max(1, 0.5 * w);
  ctx.fill();
  ctx.stroke();
}

/** Paints one shape at `scale` (screen points or export pixels per picture pixel). */
export function drawShape(ctx: DrawContext, shape: Shape, scale: number): void {
  if (shape.points.length === 0) return;
  const w = shape.width * scale;
  const points = shape.points.map((p) => scaled(p, scale));
  ctx.save();
  ctx.strokeStyle = shape.color;
  ctx.fillStyle = shape.color;
  ctx.lineWidth = w;
  ctx.lineCap = "round";
  ctx.lineJoin = "round";
  ctx.shadowColor = SHADOW;
  ctx.shadowBlur = Math.max(1, 0.6 * w);
  ctx.shadowOffsetX = 0;
  ctx.shadowOffsetY = Math.max(0.5, 0.12 * w);
  if (shape.tool === "pen") drawPen(ctx, points, w);
  else if (points.length >= 2 && shape.tool === "rect") drawBox(ctx, points[0], points[1], w);
  else if (points.length >= 2) drawArrow(ctx, points[0], points[1], w);
  ctx.restore();
}

/** A picture ready to draw, with its own pixel size. */
export interface MarkupPicture {
  image: CanvasImageSource;
  width: number;
  height: number;
}

/** The canvas a picture is flattened on: a 2D context and an encoder. */
export interface FlattenCanvas {
  getContext(
    kind: "2d",
  ): (DrawContext & Pick<CanvasRenderingContext2D, "drawImage" | "imageSmoothingEnabled" | "imageSmoothingQuality">) | null;
  toBlob(done: (blob: Blob | null) => void, type: string, quality?: number): void;
}

function pageCanvas(w: number, h: number): FlattenCanvas {
  const canvas = document.createElement("canvas");
  canvas.width = w;
  canvas.height = h;
  return canvas;
}

function encode(canvas: FlattenCanvas, type: string, quality?: number): Promise<Blob | null> {
  return new Promise((done) => canvas.toBlob(done, type, quality));
}

/**
 * The picture with its shapes painted in, at most `MARKUP_MAX_SIDE` on its longest side: a PNG, or a JPEG at
 * falling quality while the PNG is over `limit`. Fails with the sentence to show.
 */
export async function flatten(
  picture: MarkupPicture,
  shapes: Shape[],
  name: string,
  limit: number = MAX_IMAGE_BYTES,
  makeCanvas: (w: number, h: number) => FlattenCanvas = pageCanvas,
): Promise<File> {
  const size = exportSize(picture.width, picture.height, MARKUP_MAX_SIDE);
  const canvas = makeCanvas(size.w, size.h);
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error("Couldn't draw the picture");
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = "high";
  ctx.drawImage(picture.image, 0, 0, size.w, size.h);
  const scale = size.w / picture.width;
  for (const shape of shapes) drawShape(ctx, shape, scale);
  let type = "image/png";
  let blob = await encode(canvas, type);
  for (const quality of JPEG_QUALITIES) {
    if (blob !== null && blob.size <= limit) break;
    type = "image/jpeg";
    blob = await encode(canvas, type, quality);
  }
  if (blob === null) throw new Error("Couldn't save the picture");
  if (blob.size > limit) throw new Error("Images can be up to 10 MB.");
  return new File([blob], markupName(name, type), { type });
}

/** Whether Done hands the source back as it is: no shapes, and a file that can be sent unchanged. */
export function sendsAsIs(source: Blob, shapes: Shape[]): boolean {
  return (
    shapes.length === 0 &&
    source instanceof File &&
    (IMAGE_TYPES as readonly string[]).includes(source.type) &&
    source.size <= MAX_IMAGE_BYTES
  );
}
