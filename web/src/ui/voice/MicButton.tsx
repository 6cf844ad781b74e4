// The chat composer's microphone: tap to record, or hold and let go to send like a walkie-talkie.

import type { KeyboardEvent, PointerEvent } from "react";
import { keepFocus } from "../emoji/useEmojiTable";
import { useStore } from "../hooks";
import { Icon } from "../icons";

/** A press held this long sends the note on release. */
export const HOLD_MS = 400;

export function MicButton({ friendId, label }: { friendId: string; label: string }) {
  const store = useStore();

  function onPointerDown(event: PointerEvent<HTMLButtonElement>) {
    if (event.button !== 0) return;
    event.preventDefault();
    const pressedAt = performance.now();
    void store.startRecording(friendId, "chat");
    // The composer turns into the recording bar at once, so the release is awaited on the page, not here.
    const release = () => {
      window.removeEventListener("pointerup", release, true);
      window.removeEventListener("pointercancel", release, true);
      const held = performance.now() - pressedAt >= HOLD_MS;
      if (held && store.getState().recording?.via === "chat") void store.stopRecording(true);
    };
    window.addEventListener("pointerup", release, true);
    window.addEventListener("pointercancel", release, true);
  }

  function onKeyDown(event: KeyboardEvent<HTMLButtonElement>) {
    if (event.key !== "Enter" && event.key !== " ") return;
    event.preventDefault();
    if (!event.repeat) void store.startRecording(friendId, "chat");
  }

  return (
    <button
      type="button"
      className="ks-square"
      aria-label={label}
      title="Tap to record, or hold and let go to send"
      onMouseDown={keepFocus.onMouseDown}
      onPointerDown={onPointerDown}
      onKeyDown={onKeyDown}
    >
      <Icon name="mic" size={15} />
    </button>
  );
}
