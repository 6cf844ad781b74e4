// What a person would see as broken in a laid-out view, read from the page itself in any engine.
//
// `layoutFaults(root)` runs inside the page and returns one line per fault, each naming the elements and
// their boxes: text over text, content reaching sideways out of its scroll container or the viewport,
// pictures larger than their box, text cut without an ellipsis, buttons in the browser's own look, text
// showing through a popup, a backdrop with something outside it drawn above it, and a line cut at its full
// text where it has a short one.
// It uses nothing but the DOM, so any runner that can evaluate script in the page can call it.

/** How far two boxes may meet before it counts, in CSS pixels. */
const SLACK = 2;

interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

function boxOf(rect: DOMRect | Box): Box {
  return { left: rect.left, top: rect.top, right: rect.right, bottom: rect.bottom };
}

function meet(a: Box, b: Box): Box | null {
  const box = {
    left: Math.max(a.left, b.left),
    top: Math.max(a.top, b.top),
    right: Math.min(a.right, b.right),
    bottom: Math.min(a.bottom, b.bottom),
  };
  return box.right > box.left && box.bottom > box.top ? box : null;
}

const round = (n: number) => Math.round(n);

function showBox(box: Box): string {
  return `[${round(box.left)},${round(box.top)} ${round(box.right - box.left)}×${round(box.bottom - box.top)}]`;
}

/** The element as a person reading the failure would find it: tag, classes, a little of its text, its box. */
function describe(el: Element, box: Box = boxOf(el.getBoundingClientRect())): string {
  const classes = [...el.classList].map((c) => `.${c}`).join("");
  const label = el.getAttribute("aria-label");
  const text = (el.textContent ?? "").replace(/\s+/g, " ").trim().slice(0, 32);
  const what = label ? ` "${label}"` : text ? ` «${text}»` : "";
  return `${el.tagName.toLowerCase()}${classes}${what} ${showBox(box)}`;
}

const clipsX = (style: CSSStyleDeclaration) => style.overflowX !== "visible";
const clipsY = (style: CSSStyleDeclaration) => style.overflowY !== "visible";
const scrollsX = (style: CSSStyleDeclaration) => style.overflowX === "auto" || style.overflowX === "scroll";
const scrollsY = (style: CSSStyleDeclaration) => style.overflowY === "auto" || style.overflowY === "scroll";

/** Whether the element is drawn at all: laid out, visible and not fully transparent up its chain. */
function drawn(el: Element): boolean {
  if (el.getClientRects().length === 0) return false;
  if (getComputedStyle(el).visibility !== "visible") return false;
  for (let node: Element | null = el; node; node = node.parentElement) {
    if (Number(getComputedStyle(node).opacity) === 0) return false;
  }
  return true;
}

/** A fixed box is placed against the viewport, so the boxes around it clip neither it nor what it holds. */
const escapesClip = (el: Element) => getComputedStyle(el).position === "fixed";

/**
 * The part of the box that the boxes clipping it leave visible (from `clipper` up: the element's parent for its
 * own box, the element itself for its text), and the viewport too when `inView`.
 */
function visiblePart(clipper: Element | null, box: Box, inView = true): Box | null {
  let shown: Box | null = inView ? meet(box, { left: 0, top: 0, right: innerWidth, bottom: innerHeight }) : box;
  for (let node = clipper; node && shown; node = escapesClip(node) ? null : node.parentElement) {
    const style = getComputedStyle(node);
    if (!clipsX(style) && !clipsY(style)) continue;
    const clip = boxOf(node.getBoundingClientRect());
    shown = meet(shown, {
      left: clipsX(style) ? clip.left : -Infinity,
      right: clipsX(style) ? clip.right : Infinity,
      top: clipsY(style) ? clip.top : -Infinity,
      bottom: clipsY(style) ? clip.bottom : Infinity,
    });
  }
  return shown;
}

/** The boxes of an element's own text (its direct text nodes), one per line piece. */
function ownTextLines(el: Element): Box[] {
  const lines: Box[] = [];
  for (const node of el.childNodes) {
    if (node.nodeType !== Node.TEXT_NODE || !node.textContent?.trim()) continue;
    const range = document.createRange();
    range.selectNodeContents(node);
    for (const rect of range.getClientRects()) if (rect.width > 0 && rect.height > 0) lines.push(boxOf(rect));
  }
  return lines;
}

/** The box around all the lines. */
function around(lines: Box[]): Box {
  return lines.reduce((a, b) => ({
    left: Math.min(a.left, b.left),
    top: Math.min(a.top, b.top),
    right: Math.max(a.right, b.right),
    bottom: Math.max(a.bottom, b.bottom),
  }));
}

const ellipsis = (style: CSSStyleDeclaration) => style.textOverflow === "ellipsis";
const clamped = (style: CSSStyleDeclaration) => style.webkitLineClamp !== "" && style.webkitLineClamp !== "none";

interface Leaf {
  el: Element;
  /** The text's box as laid out. */
  text: Box;
  /** Its lines' parts left visible by the boxes that clip them. */
  shown: Box[];
}

/** A layer raised over the page on purpose (a picker, a menu, a sheet, the viewer) that holds this element. */
function raisedLayer(el: Element): Element | null {
  for (let node: Element | null = el; node; node = node.parentElement) {
    const style = getComputedStyle(node);
    if (style.position !== "static" && Number(style.zIndex) >= 2) return node;
  }
  return null;
}

/** Whether a layer raised over the page on purpose hides the point of this element (text under a sheet, say). */
function underLayer(el: Element, x: number, y: number): boolean {
  const hit = document.elementFromPoint(x, y);
  if (!hit || hit === el || el.contains(hit) || hit.contains(el)) return false;
  const layer = raisedLayer(hit);
  return layer !== null && !layer.contains(el);
}

/** Whether `over` covers `under` only because it sits in a layer raised over it on purpose. */
function coveredByLayer(over: Element, under: Element, x: number, y: number): boolean {
  const hit = document.elementFromPoint(x, y);
  if (!hit || !(hit === over || over.contains(hit) || hit.contains(over))) return false;
  const layer = raisedLayer(hit);
  return layer !== null && !layer.contains(under);
}

function textFaults(leaves: Leaf[]): string[] {
  const faults: string[] = [];
  for (let i = 0; i < leaves.length; i++) {
    for (let j = i + 1; j < leaves.length; j++) {
      const a = leaves[i];
      const b = leaves[j];
      if (a.el.contains(b.el) || b.el.contains(a.el)) continue;
      const both = a.shown
        .flatMap((line) => b.shown.map((other) => meet(line, other)))
        .find((box) => box && box.right - box.left > SLACK && box.bottom - box.top > SLACK);
      if (!both) continue;
      const x = (both.left + both.right) / 2;
      const y = (both.top + both.bottom) / 2;
      if (!coveredByLayer(a.el, b.el, x, y) && !coveredByLayer(b.el, a.el, x, y)) {
        faults.push(`text overlaps text: ${describe(a.el, a.text)} and ${describe(b.el, b.text)}`);
      }
    }
  }
  return faults;
}

/** Text that runs out of a box that clips it, where no ellipsis says so on purpose. */
function cutFaults(leaf: Leaf): string[] {
  const faults: string[] = [];
  const own = getComputedStyle(leaf.el);
  if (ellipsis(own) || clamped(own)) return faults;
  for (let node: Element | null = leaf.el; node; node = node.parentElement) {
    const style = getComputedStyle(node);
    if (node !== leaf.el && (ellipsis(style) || clamped(style))) return faults;
    const clip = boxOf(node.getBoundingClientRect());
    const cutX = clipsX(style) && !scrollsX(style) && (leaf.text.left < clip.left - 1 || leaf.text.right > clip.right + 1);
    const cutY = clipsY(style) && !scrollsY(style) && (leaf.text.top < clip.top - 1 || leaf.text.bottom > clip.bottom + 1);
    if (cutX || cutY) {
      faults.push(`text cut without an ellipsis: ${describe(leaf.el, leaf.text)} by ${describe(node)}`);
      return faults;
    }
    if (scrollsX(style) || scrollsY(style) || escapesClip(node)) return faults;
  }
  return faults;
}

/** Text that runs out of its own box (a label wrapped in a fixed-height button, say) without being clipped. */
function spillFaults(leaf: Leaf): string[] {
  const style = getComputedStyle(leaf.el);
  if (style.display.startsWith("inline") && !style.display.includes("-")) return [];
  if (clipsX(style) && clipsY(style)) return [];
  const box = boxOf(leaf.el.getBoundingClientRect());
  const out =
    leaf.text.left < box.left - SLACK ||
    leaf.text.right > box.right + SLACK ||
    leaf.text.top < box.top - SLACK ||
    leaf.text.bottom > box.bottom + SLACK;
  return out ? [`text spills out of its box: ${describe(leaf.el, leaf.text)} in ${showBox(box)}`] : [];
}

/** Content wider than the scroll container it sits in, or showing past the viewport's sides. */
function sidewaysFaults(el: Element, box: Box): string[] {
  const style = getComputedStyle(el);
  const faults: string[] = [];
  if (scrollsX(style) && el.scrollWidth > el.clientWidth + 1) {
    faults.push(`content overflows its scroll container sideways by ${el.scrollWidth - el.clientWidth}px: ${describe(el)}`);
  }
  const shown = visiblePart(el.parentElement, box, false);
  if (shown && (shown.left < -1 || shown.right > document.documentElement.clientWidth + 1)) {
    faults.push(`reaches outside the viewport sideways: ${describe(el, box)}`);
  }
  return faults;
}

/** A layer raised over the page (a picker, a menu, suggestions) must be wholly on screen to be of use. */
function layerFaults(el: Element, box: Box): string[] {
  const style = getComputedStyle(el);
  if ((style.position !== "absolute" && style.position !== "fixed") || Number(style.zIndex) < 2) return [];
  const view = document.documentElement;
  const off = box.left < -1 || box.top < -1 || box.right > view.clientWidth + 1 || box.bottom > view.clientHeight + 1;
  return off ? [`raised layer reaches outside the viewport: ${describe(el, box)}`] : [];
}

/** The alpha of a computed colour ("rgb(…)" is opaque, "rgba(…, a)" carries it; "transparent" reads as rgba). */
function alphaOf(colour: string): number {
  const parts = colour.match(/[\d.]+/g) ?? [];
  return parts.length >= 4 ? Number(parts[3]) : parts.length === 3 ? 1 : 0;
}

/** The box a raised layer is placed in: the viewport for a fixed one, else the box it is positioned against. */
function placedIn(el: Element, style: CSSStyleDeclaration): Box {
  const parent = el instanceof HTMLElement ? el.offsetParent : null;
  if (style.position === "fixed" || !parent) return { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
  return boxOf(parent.getBoundingClientRect());
}

/** Whether the layer fills the box it is placed in: a backdrop (the viewer, a sheet's shade) rather than a popup. */
function fillsPlace(box: Box, place: Box): boolean {
  return box.left <= place.left + 1 && box.top <= place.top + 1 && box.right >= place.right - 1 && box.bottom >= place.bottom - 1;
}

/** Text outside the layer whose drawn lines lie under its box. */
function textUnder(layer: Element, root: Element, box: Box): Element | null {
  for (const el of [root, ...root.querySelectorAll("*")]) {
    if (layer.contains(el) || el.contains(layer) || !drawn(el)) continue;
    const lines = ownTextLines(el).map((line) => visiblePart(el, line));
    if (lines.some((line) => line && meet(line, box))) return el;
  }
  return null;
}

/**
 * A raised layer over the page: a popup (a menu, a picker) must hide what is under it, and a backdrop (the viewer,
 * a sheet's shade) must be on top at every point of its box, so that nothing outside it stays bright above it.
 */
function coverFaults(el: Element, box: Box, root: Element): string[] {
  const style = getComputedStyle(el);
  if ((style.position !== "absolute" && style.position !== "fixed") || Number(style.zIndex) < 2) return [];
  if (!fillsPlace(box, placedIn(el, style))) {
    // A layer that draws no ground of its own (a row of buttons) is for the text-over-text check.
    const ground = alphaOf(style.backgroundColor) * Number(style.opacity);
    if (ground === 0 || ground >= 1) return [];
    const under = textUnder(el, root, box);
    return under ? [`text shows through a raised layer: ${describe(under)} under ${describe(el, box)}`] : [];
  }
  const shown = meet(box, { left: 0, top: 0, right: innerWidth, bottom: innerHeight });
  if (!shown) return [];
  for (const fx of [0.02, 0.25, 0.5, 0.75, 0.98]) {
    for (const fy of [0.02, 0.25, 0.5, 0.75, 0.98]) {
      const x = shown.left + (shown.right - shown.left) * fx;
      const y = shown.top + (shown.bottom - shown.top) * fy;
      const hit = document.elementFromPoint(x, y);
      // Hitting the layer's own holder: the layer lets the pointer through there, and nothing is drawn above it.
      if (!hit || el.contains(hit) || hit.contains(el)) continue;
      const layer = raisedLayer(hit);
      if (layer && !layer.contains(el)) continue;
      return [`a backdrop leaves ${describe(hit)} above it at ${round(x)},${round(y)}: ${describe(el, box)}`];
    }
  }
  return [];
}

/** A one-line fit (a grey line with a short form) showing its full text cut, where the short one was due. */
function fitFaults(el: Element): string[] {
  const probe = el.querySelector(":scope > .ks-fit-probe");
  if (!el.classList.contains("ks-fit") || !probe) return [];
  const lines = ownTextLines(el);
  const shown = [...el.childNodes].filter((node) => node.nodeType === Node.TEXT_NODE).map((node) => node.textContent);
  if (lines.length === 0 || shown.join("") !== probe.textContent) return [];
  const text = around(lines);
  const visible = visiblePart(el, text, false);
  const cut = !visible || visible.right - visible.left < text.right - text.left - 1;
  return cut ? [`a line's full text is cut where its short form was due: ${describe(el, text)}`] : [];
}

/** A picture, canvas or video drawn larger than the box it stands in. */
function pictureFaults(el: Element, box: Box): string[] {
  const parent = el.parentElement;
  if (!parent) return [];
  const frame = boxOf(parent.getBoundingClientRect());
  const out =
    box.left < frame.left - 1 || box.top < frame.top - 1 || box.right > frame.right + 1 || box.bottom > frame.bottom + 1;
  return out ? [`picture larger than its box: ${describe(el, box)} in ${describe(parent, frame)}`] : [];
}

/** The browser's own button look, read from a bare button in the same document. */
function defaultButtonLook(): { background: string; border: string } {
  const probe = document.createElement("button");
  probe.style.position = "absolute";
  probe.style.visibility = "hidden";
  document.body.append(probe);
  const style = getComputedStyle(probe);
  const look = { background: style.backgroundColor, border: `${style.borderTopStyle} ${style.borderTopColor}` };
  probe.remove();
  return look;
}

function buttonFaults(el: Element, look: { background: string; border: string }): string[] {
  const style = getComputedStyle(el);
  const faults: string[] = [];
  if (style.backgroundColor === look.background && style.backgroundImage === "none") {
    faults.push(`button with the browser's own background ${style.backgroundColor}: ${describe(el)}`);
  }
  const border = `${style.borderTopStyle} ${style.borderTopColor}`;
  if (border === look.border && parseFloat(style.borderTopWidth) > 0) {
    faults.push(`button with the browser's own border ${style.borderTopWidth} ${border}: ${describe(el)}`);
  }
  return faults;
}

/** Every layout fault under `root`, each as one line naming the elements and their boxes. */
export function layoutFaults(root: Element = document.body): string[] {
  // Hit tests must see through the layers that let the pointer pass.
  const seeThrough = document.createElement("style");
  seeThrough.textContent = "* { pointer-events: auto !important; }";
  document.head.append(seeThrough);
  try {
    const look = defaultButtonLook();
    const faults: string[] = [];
    const leaves: Leaf[] = [];
    for (const el of [root, ...root.querySelectorAll("*")]) {
      if (el instanceof SVGElement && !(el instanceof SVGSVGElement)) continue;
      if (!drawn(el)) continue;
      const box = boxOf(el.getBoundingClientRect());
      // Nothing to see, or text kept for assistive technology only (a one-pixel clip).
      if (box.right - box.left <= 1 || box.bottom - box.top <= 1) continue;
      faults.push(...layerFaults(el, box));
      faults.push(...coverFaults(el, box, root));
      if (!visiblePart(el.parentElement, box)) continue;
      faults.push(...sidewaysFaults(el, box));
      if (el instanceof HTMLImageElement || el instanceof HTMLCanvasElement || el instanceof HTMLVideoElement) {
        faults.push(...pictureFaults(el, box));
      }
      if (el instanceof HTMLButtonElement) faults.push(...buttonFaults(el, look));
      faults.push(...fitFaults(el));
      const lines = ownTextLines(el);
      if (lines.length === 0) continue;
      const text = around(lines);
      const shown = lines.map((line) => visiblePart(el, line)).filter((line): line is Box => line !== null);
      if (shown.length === 0) continue;
      const x = (shown[0].left + shown[0].right) / 2;
      const y = (shown[0].top + shown[0].bottom) / 2;
      if (underLayer(el, x, y)) continue;
      const leaf = { el, text, shown };
      leaves.push(leaf);
      faults.push(...cutFaults(leaf));
      faults.push(...spillFaults(leaf));
    }
    faults.push(...textFaults(leaves));
    return faults;
  } finally {
    seeThrough.remove();
  }
}
