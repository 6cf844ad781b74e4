// The browser page: the ground with the ASCII field and the inviter's name, the messenger, the footer, the tab title.

import { useEffect, useRef, type RefObject } from "react";
import { config } from "../config";
import { derive, type AppStore } from "../store";
import { appDownload } from "./download";
import { Mark } from "./icons";
import { useSelectFrom } from "./hooks";
import { Messenger } from "./Messenger";
// The page's ground: defines `ambrelField`.
import "../../../site/field/field.js";

/** What the page's field script makes for a canvas. */
export interface Field {
  word(target: Element | null): void;
  stop(): void;
}

declare global {
  interface Window {
    ambrelField?: (canvas: HTMLCanvasElement, spawn?: () => Worker) => Field;
  }
}

const WIDE = "(min-width: 720px)";
/** The field's painter in a worker of its own script, so that the drift costs the page's thread nothing. */
const paintsOffPage = () => new Worker(new URL("../../../site/field/field.js", import.meta.url));
const SKIP = ".ks-m-card, .ks-messenger:not(.ks-m-signin), .page-foot";

/** The tab's title for an unread total. */
export function tabTitle(unread: number): string {
  return unread > 0 ? `(${unread}) Ambrel` : "Ambrel";
}

/** The inviter's first blank-separated word, or null. */
export function inviterWord(inviter: string | null | undefined): string | null {
  return inviter?.trim().split(/\s+/)[0] || null;
}

/** Keeps a field on the canvas while the page is wide, and hands it the name's node whenever that changes. */
function useField(canvas: RefObject<HTMLCanvasElement | null>, name: RefObject<HTMLElement | null>, word: string | null) {
  const field = useRef<Field | null>(null);
  useEffect(() => {
    const wide = window.matchMedia?.(WIDE);
    const restart = () => {
      field.current?.stop();
      field.current = null;
      const make = window.ambrelField;
      if (wide?.matches && make && canvas.current) {
        field.current = make(canvas.current, paintsOffPage);
        field.current.word(name.current);
      }
    };
    restart();
    wide?.addEventListener("change", restart);
    return () => {
      wide?.removeEventListener("change", restart);
      field.current?.stop();
      field.current = null;
    };
  }, [canvas, name]);
  useEffect(() => {
    field.current?.word(name.current);
  }, [word, name]);
}

export function Page({ store }: { store: AppStore }) {
  const unread = useSelectFrom(store, (s) => derive(s).totalUnread);
  const word = inviterWord(useSelectFrom(store, (s) => s.invite?.inviter));
  // Signed in with no invitation left to show: an invitation's address has done its work.
  const settled = useSelectFrom(store, (s) => !s.invite && s.phase === "ready");
  const canvas = useRef<HTMLCanvasElement>(null);
  const name = useRef<HTMLHeadingElement>(null);
  useField(canvas, name, word);
  useEffect(() => {
    document.title = tabTitle(unread);
  }, [unread]);
  useEffect(() => {
    if (settled && location.pathname.startsWith("/i/")) history.replaceState(null, "", "/");
  }, [settled]);
  const download = appDownload();
  return (
    <div className="page">
      <canvas ref={canvas} className="page-ascii" data-skip={SKIP} aria-hidden="true" />
      {word && (
        <h1 ref={name} className="page-name" data-ascii-word="" aria-hidden="true">
          {word}
        </h1>
      )}
      <div className="page-app">
        <Messenger store={store} devLogin={config.devLogin} />
      </div>
      <footer className="page-foot">
        <span className="page-brand">
          <Mark size={14} /> Ambrel · talk with friends while your agents work
        </span>
        <a href={download.href}>Get the app</a>
      </footer>
    </div>
  );
}
