// The island: the one black shape hung from the top centre, sized per mode, telling the shell its size.

import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode, type RefObject } from "react";
import type { AppStore, Mode } from "../store";
import { StoreContext, useApp, useViewport } from "./hooks";
import { islandWindow, morphWindow, MORPH_MS, sameSize, type WindowSize } from "./islandWindow";
import { drawnRadius, isExpandedMode, islandBox, type IslandBox } from "./layout";
import { listCounts } from "./listCounts";
import { LiveView } from "./LiveView";
import { MessageBanner } from "./MessageBanner";
import { PeekView } from "./PeekView";
import { BuddyList } from "./list/BuddyList";
import { Onboarding } from "./Onboarding";
import { ChatView } from "./chat/ChatView";
import { Leaderboard, Settings } from "./sheets";
import { RestButton } from "./RestButton";
import { shakeClass } from "./shake";

export interface IslandProps {
  store: AppStore;
  /** The sign-in screen offers the handle-only development sign-in. */
  devLogin?: boolean;
  className?: string;
  style?: CSSProperties;
}

export function Island({ store, devLogin = false, className, style }: IslandProps) {
  return (
    <StoreContext.Provider value={store}>
      <IslandShape devLogin={devLogin} className={className} style={style} />
    </StoreContext.Provider>
  );
}

/** The modes whose content is measured and scrolls inside the box. */
const MEASURED: ReadonlySet<Mode> = new Set(["onboarding", "settings", "board"]);
/** The modes a press outside the island folds. */
const FOLD_ON_PRESS_OUTSIDE: ReadonlySet<Mode> = new Set(["list", "chat", "message", "peek", "settings", "board"]);

/** How long the shape takes to morph; at once where motion is reduced (the stylesheet then has no transitions). */
function morphMs(): number {
  const reduced = typeof window !== "undefined" && window.matchMedia?.("(prefers-reduced-motion: reduce)").matches;
  return reduced ? 0 : MORPH_MS;
}

/**
 * Calls `then` once the shape's morph has run its time and the page has drawn its last frame: its transitions
 * ended (a busy page draws them late) and two frames painted after that. Gives the cancel.
 */
function whenMorphDrawn(island: RefObject<HTMLDivElement | null>, ms: number, then: () => void): () => void {
  let cancelled = false;
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  const timer = setTimeout(async () => {
    const running = island.current?.getAnimations?.() ?? [];
    await Promise.all(running.map((animation) => animation.finished.catch(() => undefined)));
    if (typeof requestAnimationFrame === "function") {
      await frame();
      await frame();
    }
    if (!cancelled) then();
  }, ms);
  return () => {
    cancelled = true;
    clearTimeout(timer);
  };
}

/**
 * Tells the shell the window's size before paint, once per change: a window that grows does so at the start of
 * the morph, one that shrinks once the page has drawn the morph's end, so the shape and its shadow are never cut
 * while they move.
 */
function useSizeReport(store: AppStore, box: IslandBox, island: RefObject<HTMLDivElement | null>): void {
  const last = useRef<WindowSize | null>(null);
  const cancelShrink = useRef<(() => void) | null>(null);
  const target = islandWindow(box);
  useLayoutEffect(() => {
    const report = (size: WindowSize) => {
      last.current = size;
      store.desktop?.setIslandSize?.(size.width, size.height, size.shape);
    };
    cancelShrink.current?.();
    cancelShrink.current = null;
    const now = last.current === null ? target : morphWindow(last.current, target);
    if (last.current === null || !sameSize(now, last.current)) report(now);
    if (sameSize(now, target)) return;
    const delay = morphMs();
    if (delay === 0) report(target);
    else
      cancelShrink.current = whenMorphDrawn(island, delay, () => {
        cancelShrink.current = null;
        report(target);
      });
  }, [store, target.width, target.height, target.shape.x, target.shape.width, target.shape.height]);
  useEffect(() => () => cancelShrink.current?.(), []);
}

/** Presses outside the island and Escape, heard on the whole document while the island is mounted. */
function useDocumentGestures(store: AppStore, island: RefObject<HTMLDivElement | null>): void {
  useEffect(() => {
    const onPointerDown = (event: PointerEvent) => {
      const node = island.current;
      if (node && event.target instanceof Node && node.contains(event.target)) return;
      if (FOLD_ON_PRESS_OUTSIDE.has(store.getState().mode)) store.collapse();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") store.pressEscape("island");
    };
    document.addEventListener("pointerdown", onPointerDown);
    document.addEventListener("keydown", onKeyDown);
    return () => {
      document.removeEventListener("pointerdown", onPointerDown);
      document.removeEventListener("keydown", onKeyDown);
    };
  }, [store, island]);
}

export function IslandShape({ devLogin = false, className, style }: Omit<IslandProps, "store">) {
  const [s, d, store] = useApp();
  const viewport = useViewport(store.reports);
  const [onboardingHeight, setOnboardingHeight] = useState(240);
  const [bannerHeight, setBannerHeight] = useState(0);
  const [dragging, setDragging] = useState(false);
  const island = useRef<HTMLDivElement | null>(null);

  const box = islandBox({
    mode: s.mode,
    rivalBar: d.rival?.kind === "above" || d.rival?.kind === "chasing",
    peekHint: s.hints.click,
    list: listCounts(s, d),
    listHeight: s.listHeight,
    onboardingHeight,
    bannerHeight,
    viewport,
  });
  useSizeReport(store, box, island);
  useDocumentGestures(store, island);

  const glow = d.notchGlow;
  const glowStyle =
    glow && (glow.kind === "first" || glow.kind === "burning") ? ({ "--ks-pace": `${glow.pace}s` } as CSSProperties) : undefined;
  const radius = drawnRadius(box);
  const islandClasses = [
    "ks-island",
    isExpandedMode(s.mode) && "ks-expanded",
    dragging && "ks-resizing",
    box.sheet && "ks-sheet",
    shakeClass(s.shake),
  ].filter(Boolean);
  const measured = MEASURED.has(s.mode);

  let content: ReactNode = null;
  switch (s.mode) {
    case "rest":
      content = <RestButton />;
      break;
    case "peek":
      content = <PeekView />;
      break;
    case "live":
      content = <LiveView />;
      break;
    case "message":
      content = <MessageBanner onHeight={setBannerHeight} />;
      break;
    case "list":
      content = <BuddyList boxHeight={box.height} onResizing={setDragging} />;
      break;
    case "chat":
      content = <ChatView island />;
      break;
    case "onboarding":
      content = <Onboarding devLogin={devLogin} onHeight={setOnboardingHeight} />;
      break;
    case "settings":
      content = <Settings onHeight={setOnboardingHeight} />;
      break;
    case "board":
      content = <Leaderboard onHeight={setOnboardingHeight} />;
      break;
    case "extension":
      break;
  }

  return (
    <div className={className ? `ks-root ${className}` : "ks-root"} data-mode={s.mode} style={style}>
      <div className={glow ? "ks-glow ks-on" : "ks-glow"} data-glow={glow?.kind ?? "none"} style={glowStyle} />
      {s.flare.n > 0 && <div key={s.flare.n} className="ks-flare" data-accent={s.flare.accent} />}
      <div
        ref={island}
        className={islandClasses.join(" ")}
        data-shake={s.shake}
        style={{
          width: box.width,
          height: box.height,
          borderBottomLeftRadius: radius,
          borderBottomRightRadius: radius,
        }}
        onPointerEnter={() => store.hover(true)}
        onPointerLeave={() => store.hover(false)}
      >
        <div
          key={s.mode}
          className={measured ? "ks-content ks-scroll" : "ks-content"}
          style={measured ? { maxHeight: box.height } : { height: box.height }}
        >
          {content}
        </div>
      </div>
    </div>
  );
}
