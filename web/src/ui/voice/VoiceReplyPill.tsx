// The messenger's floating pill while the voice-reply shortcut records an answer to an alert.

import { Fmt } from "../../game";
import { VOICE_KEY_LABEL } from "../../store";
import { keepFocus } from "../emoji/useEmojiTable";
import { useApp } from "../hooks";
import { Icon } from "../icons";
import { LiveWave } from "./LiveWave";

export function VoiceReplyPill() {
  const [s, , store] = useApp();
  const friend = s.recording?.via === "alert" ? s.friends[s.recording.friendId] : undefined;
  if (!friend) return null;
  return (
    <div className="ks-voice-pill">
      <span className="ks-voice-pill-to">To {Fmt.firstName(friend.displayName)}</span>
      <LiveWave />
      <span className="ks-rec-hint">Let go of {VOICE_KEY_LABEL} to send · Esc cancels</span>
      <button
        type="button"
        className="ks-icon-btn ks-sm"
        aria-label="Cancel voice reply"
        {...keepFocus}
        onClick={() => void store.cancelRecording()}
      >
        <Icon name="x" size={13} />
      </button>
    </div>
  );
}
