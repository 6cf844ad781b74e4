// Emoji in a message box: the smiley with its picker, ":shortcode" suggestions and ":code:" turned into its emoji.

import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode, type RefObject } from "react";
import {
  closedShortcode,
  insertAt,
  replaceShortcode,
  searchEmoji,
  shortcodeAt,
  withTone,
  type Edit,
  type Emoji,
} from "../../emoji";
import { Icon } from "../icons";
import { EmojiPicker } from "./EmojiPicker";
import { useEmojiPrefs } from "./useEmojiPrefs";
import { finePointer, keepFocus, useEmojiTable } from "./useEmojiTable";

type Box = HTMLInputElement | HTMLTextAreaElement;

export interface EmojiComposer {
  button: ReactNode;
  popover: ReactNode;
  /** Call with every edit of the box; returns the text to keep. */
  change: (value: string, caret: number) => string;
  /** Call first on every key press in the box; true when the key was used here. */
  keyDown: (event: KeyboardEvent) => boolean;
  /** Call when the box's selection moves. */
  select: () => void;
}

const SUGGESTIONS = 6;

/** The shortcode to show for a suggestion: the first that begins with the query, else the first. */
function codeFor(emoji: Emoji, query: string): string {
  return emoji.codes.find((code) => code.startsWith(query)) ?? emoji.codes[0]!;
}

export function useEmojiComposer(
  input: RefObject<Box | null>,
  value: string,
  setValue: (value: string) => void,
  { pane = false, resetKey }: { pane?: boolean; resetKey?: unknown } = {},
): EmojiComposer {
  const prefs = useEmojiPrefs();
  const [open, setOpen] = useState(false);
  const [caret, setCaret] = useState(value.length);
  const [hidden, setHidden] = useState<string | null>(null);
  const [highlight, setHighlight] = useState(0);
  const restore = useRef<Edit | null>(null);
  /** The last edit added text while the table was still on its way: a shortcode it closed waits for the table. */
  const unchecked = useRef(false);
  const table = useEmojiTable(open || value.includes(":"));

  useEffect(() => setOpen(false), [resetKey]);

  // The caret goes back to its place once the box holds the new text.
  useLayoutEffect(() => {
    const edit = restore.current;
    const box = input.current;
    if (!edit || !box || box.value !== edit.text) return;
    restore.current = null;
    if (typeof box.setSelectionRange === "function") box.setSelectionRange(edit.caret, edit.caret);
  });

  const apply = (edit: Edit) => {
    restore.current = edit;
    setCaret(edit.caret);
    setValue(edit.text);
  };

  const focusBack = () => {
    if (finePointer()) input.current?.focus();
  };

  const typed = open ? null : shortcodeAt(value, caret);
  const key = typed ? `${typed.start}:${typed.query}` : null;
  const suggestions =
    table && typed && key !== hidden ? searchEmoji(table.list, typed.query, SUGGESTIONS).filter((e) => e.codes.length > 0) : [];
  // The highlight returns to the first suggestion whenever the shortcode's start or query changes.
  const [seenKey, setSeenKey] = useState(key);
  if (key !== seenKey) {
    setSeenKey(key);
    setHighlight(0);
  }
  const current = Math.min(highlight, Math.max(0, suggestions.length - 1));

  const take = (emoji: Emoji) => {
    if (!typed) return;
    const text = withTone(emoji, prefs.tone);
    prefs.addRecent(text);
    apply(replaceShortcode(value, typed.start, caret, text));
  };

  // The table has come: the text is checked as if its last key had just been typed.
  useEffect(() => {
    if (!table || !unchecked.current) return;
    unchecked.current = false;
    const closed = closedShortcode(value, caret, table, prefs.tone);
    if (closed) {
      prefs.addRecent(closed.emoji);
      apply(closed);
    }
  }, [table]);

  const change = (next: string, at: number): string => {
    setCaret(at);
    unchecked.current = !table && next.length > value.length;
    if (table && next.length > value.length) {
      const closed = closedShortcode(next, at, table, prefs.tone);
      if (closed) {
        prefs.addRecent(closed.emoji);
        restore.current = closed;
        setCaret(closed.caret);
        setValue(closed.text);
        return closed.text;
      }
    }
    if (open && shortcodeAt(next, at)) setOpen(false);
    setValue(next);
    return next;
  };

  const used = (event: KeyboardEvent) => {
    event.preventDefault();
    event.stopPropagation();
    return true;
  };

  const keyDown = (event: KeyboardEvent): boolean => {
    if (event.nativeEvent.isComposing) return false;
    if (open && event.key === "Escape") {
      setOpen(false);
      focusBack();
      return used(event);
    }
    if (suggestions.length === 0) return false;
    switch (event.key) {
      case "ArrowDown":
        setHighlight((current + 1) % suggestions.length);
        return used(event);
      case "ArrowUp":
        setHighlight((current - 1 + suggestions.length) % suggestions.length);
        return used(event);
      case "Tab":
      case "Enter":
        take(suggestions[current]!);
        return used(event);
      case "Escape":
        setHidden(key);
        return used(event);
      default:
        return false;
    }
  };

  // Only a text with a colon can hold a shortcode at the caret; without one a moved caret would draw the chat
  // again for nothing (as when a send empties the box), and typing the colon tells the caret anyway.
  const select = () => {
    const box = input.current;
    if (box && box.selectionStart !== null && box.value.includes(":")) setCaret(box.selectionStart);
  };

  const pick = (emoji: string) => {
    const box = input.current;
    const start = box?.selectionStart ?? value.length;
    const end = box?.selectionEnd ?? start;
    prefs.addRecent(emoji);
    apply(insertAt(value, start, end, emoji));
  };

  const button = (
    <button
      type="button"
      className={open ? "ks-plain ks-in-btn ks-emoji-btn ks-on" : "ks-plain ks-in-btn ks-emoji-btn"}
      aria-label="Emoji"
      aria-expanded={open}
      {...keepFocus}
      onClick={() => {
        if (open) focusBack();
        setOpen(!open);
      }}
    >
      <Icon name="smilePlus" size={pane ? 17 : 15} />
    </button>
  );

  let popover: ReactNode = null;
  if (open) {
    popover = (
      <EmojiPicker
        table={table}
        tone={prefs.tone}
        onTone={prefs.setTone}
        recent={prefs.recent}
        onPick={pick}
        onPickAndClose={(emoji) => {
          pick(emoji);
          setOpen(false);
          focusBack();
        }}
        onClose={(back) => {
          setOpen(false);
          if (back) focusBack();
        }}
        roomy={pane}
      />
    );
  } else if (suggestions.length > 0 && typed) {
    popover = (
      <div className="ks-emoji-suggest" role="listbox" aria-label="Emoji">
        {suggestions.map((emoji, i) => (
          <button
            key={emoji.e}
            type="button"
            role="option"
            aria-selected={i === current}
            className={i === current ? "ks-emoji-suggestion ks-on" : "ks-emoji-suggestion"}
            {...keepFocus}
            onPointerEnter={() => setHighlight(i)}
            onClick={() => take(emoji)}
          >
            <span className="ks-emoji-glyph">{withTone(emoji, prefs.tone)}</span>
            <span className="ks-emoji-code">{`:${codeFor(emoji, typed.query)}:`}</span>
          </button>
        ))}
        <div className="ks-emoji-hint">Tab to insert</div>
      </div>
    );
  }

  return { button, popover, change, keyDown, select };
}
