// The hooks every view reads the store through: its context, the state with its derived values, the viewport.

import { createContext, useContext, useEffect, useRef, useState, useSyncExternalStore } from "react";
import { derive, type AppStore, type Derived, type State } from "../store";
import type { Viewport } from "./layout";

export const StoreContext = createContext<AppStore | null>(null);

export function useStore(): AppStore {
  const store = useContext(StoreContext);
  if (store === null) throw new Error("Ambrel components need <Island store={…}/> above them");
  return store;
}

/** The current state, its derived values and the store; the caller re-renders on every store change. */
export function useApp(): [State, Derived, AppStore] {
  const store = useStore();
  const state = useSyncExternalStore(store.subscribe, store.getState);
  return [state, derive(state), store];
}

/** Values equal at the first level: the same value, or arrays or records whose entries are the same values. */
export function shallowEqual(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  const ra = a as Record<string, unknown>;
  const rb = b as Record<string, unknown>;
  return keys.every((key) => Object.hasOwn(rb, key) && Object.is(ra[key], rb[key]));
}

/**
 * The part of the state a view shows: the caller re-renders only when the selected value changes, and a
 * result equal to the last one is the last object, so that the parts it is handed to can skip their render.
 */
export function useSelect<T>(select: (s: State, store: AppStore) => T, equal: (a: T, b: T) => boolean = shallowEqual): T {
  return useSelectFrom(useStore(), select, equal);
}

/** `useSelect` for a view that is handed its store rather than finding it above it. */
export function useSelectFrom<T>(
  store: AppStore,
  select: (s: State, store: AppStore) => T,
  equal: (a: T, b: T) => boolean = shallowEqual,
): T {
  const last = useRef<{ value: T } | null>(null);
  const read = () => {
    const value = select(store.getState(), store);
    const kept = last.current;
    if (kept !== null && equal(kept.value, value)) return kept.value;
    last.current = { value };
    return value;
  };
  return useSyncExternalStore(store.subscribe, read);
}

const FALLBACK: Viewport = { width: 1280, height: 800 };

/** The space the island can grow into: the screen's available area in the shell, else the window's. */
export function readViewport(desktop: boolean): Viewport {
  const page = (globalThis as { window?: Window }).window;
  if (!page) return FALLBACK;
  if (desktop) {
    const { availWidth, availHeight } = page.screen ?? {};
    return availWidth && availHeight ? { width: availWidth, height: availHeight } : FALLBACK;
  }
  return { width: page.innerWidth, height: page.innerHeight };
}

/** The viewport, read again on every window resize. */
export function useViewport(desktop: boolean): Viewport {
  const [viewport, setViewport] = useState(() => readViewport(desktop));
  useEffect(() => {
    const page = (globalThis as { window?: Window }).window;
    if (!page) return;
    const read = () =>
      setViewport((old) => {
        const next = readViewport(desktop);
        return next.width === old.width && next.height === old.height ? old : next;
      });
    read();
    page.addEventListener("resize", read);
    return () => page.removeEventListener("resize", read);
  }, [desktop]);
  return viewport;
}
