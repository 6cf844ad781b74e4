// One chosen emoji (the status emoji): a button showing it and the picker hanging below it.

import type { ReactNode } from "react";
import { Icon } from "../icons";
import { EmojiPicker } from "./EmojiPicker";
import { useEmojiPrefs } from "./useEmojiPrefs";
import { keepFocus, useEmojiTable } from "./useEmojiTable";

export interface EmojiChoiceOptions {
  /** The chosen emoji, or "". */
  value: string;
  open: boolean;
  setOpen: (open: boolean) => void;
  /** The pick, or "" for Remove. */
  onChoose: (emoji: string) => void;
  label: string;
  hint: string;
  /** Puts the focus back into the caller's field. */
  refocus: () => void;
}

export interface EmojiChoice {
  button: ReactNode;
  popover: ReactNode;
}

export function useEmojiChoice({ value, open, setOpen, onChoose, label, hint, refocus }: EmojiChoiceOptions): EmojiChoice {
  const prefs = useEmojiPrefs();
  const table = useEmojiTable(open);
  const choose = (emoji: string) => {
    if (emoji) prefs.addRecent(emoji);
    onChoose(emoji);
    setOpen(false);
    refocus();
  };
  const button = (
    <button
      type="button"
      className={
        open ? "ks-plain ks-in-btn ks-emoji-btn ks-emoji-choice ks-on" : "ks-plain ks-in-btn ks-emoji-btn ks-emoji-choice"
      }
      aria-label={value ? `${label} ${value}, change it` : `Add ${label.toLowerCase()}`}
      aria-expanded={open}
      {...keepFocus}
      onClick={() => setOpen(!open)}
    >
      {value || <Icon name="smilePlus" size={14} />}
    </button>
  );
  const popover = open ? (
    <EmojiPicker
      table={table}
      tone={prefs.tone}
      onTone={prefs.setTone}
      recent={prefs.recent}
      onPick={choose}
      onClose={(back) => {
        setOpen(false);
        if (back) refocus();
      }}
      onRemove={value ? () => choose("") : undefined}
      hint={hint}
      below
    />
  ) : null;
  return { button, popover };
}
