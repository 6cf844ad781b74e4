// Tone and Recent for one composer or choice: read from storage when it is created, saved on every change.

import { useCallback, useState } from "react";
import { loadRecent, loadTone, pushRecent, saveRecent, saveTone } from "../../emoji";

export interface EmojiPrefs {
  tone: number;
  setTone: (tone: number) => void;
  recent: string[];
  addRecent: (emoji: string) => void;
}

export function useEmojiPrefs(): EmojiPrefs {
  const [tone, setToneState] = useState(loadTone);
  const [recent, setRecent] = useState(loadRecent);
  const setTone = useCallback((next: number) => {
    setToneState(next);
    saveTone(next);
  }, []);
  const addRecent = useCallback((emoji: string) => {
    setRecent((list) => {
      const next = pushRecent(list, emoji);
      saveRecent(next);
      return next;
    });
  }, []);
  return { tone, setTone, recent, addRecent };
}
