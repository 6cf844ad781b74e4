// Pins the page to the visual viewport, so a phone's keyboard shrinks the page instead of covering it.

/** The keyboard counts as open when it covers more than this. */
export const KEYBOARD_PX = 120;

interface ViewportLike extends EventTarget {
  scale: number;
  offsetTop: number;
  height: number;
}

function isTextField(node: Element | null): node is HTMLElement {
  if (!node) return false;
  if (node.tagName === "TEXTAREA") return true;
  if (node.tagName !== "INPUT") return false;
  const type = (node as HTMLInputElement).type;
  return !["button", "checkbox", "radio", "range", "submit", "reset", "file", "color", "image", "hidden"].includes(type);
}

/** Follows the visual viewport on every resize and scroll; returns a function that stops following. */
export function trackVisualViewport(
  root: HTMLElement = document.documentElement,
  viewport: ViewportLike | null | undefined = globalThis.visualViewport,
): () => void {
  if (!viewport) return () => {};
  let lastHeight: number | null = null;
  const update = () => {
    if (viewport.scale > 1.01) return;
    const height = viewport.height;
    root.style.setProperty("--vv-top", `${viewport.offsetTop}px`);
    root.style.setProperty("--vv-height", `${height}px`);
    root.toggleAttribute("data-keyboard", root.clientHeight - height > KEYBOARD_PX);
    const shrank = lastHeight !== null && height < lastHeight;
    lastHeight = height;
    const focused = document.activeElement;
    if (!shrank || !isTextField(focused)) return;
    requestAnimationFrame(() => {
      if (focused.getBoundingClientRect().bottom > viewport.offsetTop + viewport.height)
        focused.scrollIntoView({ block: "nearest" });
    });
  };
  viewport.addEventListener("resize", update);
  viewport.addEventListener("scroll", update);
  update();
  return () => {
    viewport.removeEventListener("resize", update);
    viewport.removeEventListener("scroll", update);
  };
}
