// The page-wide voice-reply shortcut: hold Ctrl+Alt+M while a message alert is up, talk, let go to send.

import type { AppStore } from "./store";

/** A shortcut held less long was a tap: nothing is sent. */
export const TAP_MS = 350;

/** What of a key event the shortcut reads. */
export type VoiceKeyEvent = Pick<
  KeyboardEvent,
  "code" | "key" | "ctrlKey" | "altKey" | "metaKey" | "shiftKey" | "repeat" | "isComposing"
> & { getModifierState?(key: string): boolean };

/**
 * The physical key M (the same place on every layout) with Ctrl and Alt and neither Meta nor Shift. AltGr
 * reports as Ctrl+Alt, so a press whose event says AltGraph is typing a character and is left to the page.
 */
export function isVoiceKey(e: VoiceKeyEvent): boolean {
  return e.code === "KeyM" && e.ctrlKey && e.altKey && !e.metaKey && !e.shiftKey && e.getModifierState?.("AltGraph") !== true;
}

/** A key whose release ends the hold: M, Ctrl or Alt. */
export function endsHold(e: Pick<KeyboardEvent, "code" | "key">): boolean {
  return e.code === "KeyM" || e.key === "Control" || e.key === "Alt";
}

/** What of the store the shortcut uses. */
export type VoiceShortcutStore = Pick<
  AppStore,
  "getState" | "voiceReplyFriend" | "startRecording" | "stopRecording" | "cancelRecording"
>;

type ShortcutTarget = Pick<Window, "addEventListener" | "removeEventListener">;

function swallow(e: Event): void {
  e.preventDefault();
  e.stopImmediatePropagation();
}

/** Installs the shortcut's handlers on the page's window (before the page's own) and returns their removal. */
export function attachVoiceShortcut(
  store: VoiceShortcutStore,
  now: () => number = () => performance.now(),
  target: ShortcutTarget = window,
): () => void {
  // The hold under way: when it began. A fresh object per hold tells a late microphone answer its hold ended.
  let held: { at: number } | null = null;

  const endHold = (send: boolean) => {
    if (held === null) return;
    const tap = now() - held.at < TAP_MS;
    held = null;
    if (store.getState().recording?.via === "alert") void store.stopRecording(send && !tap);
  };

  const startHold = (friendId: string) => {
    const hold = { at: now() };
    held = hold;
    void store.startRecording(friendId, "alert").then((started) => {
      // The key was let go while the browser asked for the microphone.
      if (started && held !== hold) void store.cancelRecording();
    });
  };

  const onKeyDown = (event: Event) => {
    const e = event as KeyboardEvent;
    const recording = store.getState().recording;
    if (recording !== null && e.key === "Escape") {
      swallow(e);
      held = null;
      void store.cancelRecording();
      return;
    }
    if (recording?.via === "chat" && e.key === "Enter" && !e.isComposing) {
      swallow(e);
      void store.stopRecording(true);
      return;
    }
    if (!isVoiceKey(e)) return;
    swallow(e);
    if (e.repeat || held !== null || recording !== null) return;
    const friend = store.voiceReplyFriend;
    if (friend !== null) startHold(friend.id);
  };

  const onKeyUp = (event: Event) => {
    if (held !== null && endsHold(event as KeyboardEvent)) endHold(true);
  };

  // The key's release would never be seen in another window.
  const onBlur = () => endHold(false);

  target.addEventListener("keydown", onKeyDown, true);
  target.addEventListener("keyup", onKeyUp, true);
  target.addEventListener("blur", onBlur);
  return () => {
    target.removeEventListener("keydown", onKeyDown, true);
    target.removeEventListener("keyup", onKeyUp, true);
    target.removeEventListener("blur", onBlur);
  };
}
