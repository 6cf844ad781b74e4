// Swiping a bubble sideways, by finger or on a trackpad, replies to it; the bubble moves without re-rendering.

import { useEffect, type RefObject } from "react";
import { fingerMove, isSideways, SWIPE_AT, swipeOffset, towardMiddle, wheelMove } from "./swipe";
import { vibrate } from "./vibrate";

/** Clicks inside the list this long after a finger swipe are the tap that ended it. */
const SWALLOW_TAP_MS = 400;
/** A trackpad swipe ends when no wheel event came for this long. */
const WHEEL_END_MS = 120;
/** After a trackpad swipe its momentum can't start another swipe or move the page. */
const WHEEL_QUIET_MS = 350;
const ARM_VIBRATION_MS = 8;

interface Swipe {
  wrap: HTMLElement;
  own: boolean;
  travel: number;
  armed: boolean;
}

function swipeable(target: EventTarget | null, list: HTMLElement): HTMLElement | null {
  const wrap = target instanceof Element ? target.closest<HTMLElement>(".ks-bubble-wrap[data-swipe]") : null;
  return wrap && list.contains(wrap) ? wrap : null;
}

/**
 * Attaches the gesture to the message list. `reply` is read at the moment of the reply (by message id);
 * `shown` re-attaches the listeners when the pane gains its friend.
 */
export function useSwipeToReply(
  list: RefObject<HTMLElement | null>,
  reply: RefObject<((messageId: string) => void) | null>,
  shown: boolean,
): void {
  useEffect(() => {
    const el = list.current;
    if (!el || !shown) return;
    let swipe: Swipe | null = null;
    let finger: { wrap: HTMLElement; own: boolean; x: number; y: number; id: number } | null = null;
    let wheelTimer: ReturnType<typeof setTimeout> | null = null;
    let quietUntil = 0;
    let swallowUntil = 0;

    const begin = (wrap: HTMLElement, own: boolean) => {
      swipe = { wrap, own, travel: 0, armed: false };
      wrap.setAttribute("data-dragging", "");
    };
    const move = (s: Swipe, travel: number) => {
      s.travel = Math.max(0, travel);
      const offset = swipeOffset(s.travel);
      const armed = offset >= SWIPE_AT;
      if (armed && !s.armed) vibrate(ARM_VIBRATION_MS);
      s.armed = armed;
      s.wrap.style.setProperty("--ks-swipe", String(s.own ? -offset : offset));
      s.wrap.style.setProperty("--ks-swipe-p", String(Math.min(1, offset / SWIPE_AT)));
      s.wrap.toggleAttribute("data-armed", armed);
    };
    const end = (commit: boolean) => {
      const s = swipe;
      if (!s) return;
      swipe = null;
      s.wrap.style.removeProperty("--ks-swipe");
      s.wrap.style.removeProperty("--ks-swipe-p");
      s.wrap.removeAttribute("data-armed");
      s.wrap.removeAttribute("data-dragging");
      const id = s.wrap.dataset.msg;
      if (commit && s.armed && id) reply.current?.(id);
    };

    const onPointerDown = (e: PointerEvent) => {
      if (e.pointerType === "mouse") return;
      const wrap = swipeable(e.target, el);
      finger = wrap && { wrap, own: wrap.dataset.swipe === "own", x: e.clientX, y: e.clientY, id: e.pointerId };
    };
    const onPointerMove = (e: PointerEvent) => {
      const f = finger;
      if (!f || e.pointerId !== f.id) return;
      const dx = e.clientX - f.x;
      if (!swipe) {
        const decision = fingerMove(dx, e.clientY - f.y, f.own);
        if (decision === "wait") return;
        if (decision === "scroll") {
          finger = null;
          return;
        }
        begin(f.wrap, f.own);
      }
      if (swipe) move(swipe, towardMiddle(dx, f.own));
    };
    const onPointerEnd = (e: PointerEvent) => {
      if (!finger || e.pointerId !== finger.id) return;
      finger = null;
      if (!swipe) return;
      end(e.type === "pointerup");
      swallowUntil = performance.now() + SWALLOW_TAP_MS;
    };
    const onClick = (e: MouseEvent) => {
      if (performance.now() >= swallowUntil) return;
      e.stopPropagation();
      e.preventDefault();
    };
    const onWheel = (e: WheelEvent) => {
      const delta = wheelMove(e);
      if (!delta) return;
      if (!swipe) {
        if (!isSideways(delta)) return;
        if (performance.now() < quietUntil) {
          e.preventDefault();
          return;
        }
        const wrap = swipeable(e.target, el);
        const own = wrap?.dataset.swipe === "own";
        if (!wrap || towardMiddle(delta.dx, own) <= 0) return;
        begin(wrap, own);
      }
      const s = swipe;
      if (!s) return;
      e.preventDefault();
      move(s, s.travel + towardMiddle(delta.dx, s.own));
      if (wheelTimer !== null) clearTimeout(wheelTimer);
      wheelTimer = setTimeout(() => {
        wheelTimer = null;
        end(true);
        quietUntil = performance.now() + WHEEL_QUIET_MS;
      }, WHEEL_END_MS);
    };

    el.addEventListener("pointerdown", onPointerDown);
    el.addEventListener("pointermove", onPointerMove);
    el.addEventListener("pointerup", onPointerEnd);
    el.addEventListener("pointercancel", onPointerEnd);
    el.addEventListener("click", onClick, true);
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => {
      if (wheelTimer !== null) clearTimeout(wheelTimer);
      end(false);
      el.removeEventListener("pointerdown", onPointerDown);
      el.removeEventListener("pointermove", onPointerMove);
      el.removeEventListener("pointerup", onPointerEnd);
      el.removeEventListener("pointercancel", onPointerEnd);
      el.removeEventListener("click", onClick, true);
      el.removeEventListener("wheel", onWheel);
    };
  }, [list, reply, shown]);
}
