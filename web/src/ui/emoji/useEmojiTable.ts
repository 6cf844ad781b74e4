// The emoji table for a view that wants it, and the small helpers the emoji views share.

import { useEffect, useState } from "react";
import { loadEmoji, type EmojiTable } from "../../emoji";

export function useEmojiTable(wanted: boolean): EmojiTable | null {
  const [table, setTable] = useState<EmojiTable | null>(null);
  useEffect(() => {
    if (!wanted || table) return;
    let current = true;
    loadEmoji().then(
      (loaded) => current && setTable(loaded),
      (error: unknown) => console.error("emoji table failed to load", error),
    );
    return () => {
      current = false;
    };
  }, [wanted, table]);
  return table;
}

/** Whether the pointer is fine (a mouse): only then does closing a picker put the focus back into the box. */
export function finePointer(): boolean {
  return globalThis.matchMedia?.("(pointer: fine)").matches ?? false;
}

const keep = (event: { preventDefault(): void }) => event.preventDefault();

/** Spread on a button beside a text box: pressing it leaves the focus in the box. */
export const keepFocus = { onPointerDown: keep, onMouseDown: keep } as const;
