// The messenger's floating pill while the voice-reply shortcut records an answer to an alert.

import { Fmt } from "../../game";
import { VOICE_KEY_LABEL } from "../../store";
import { useApp } from "../hooks";
import { CancelRecordingButton } from "./CancelRecordingButton";
import { LiveWave } from "./LiveWave";

export function VoiceReplyPill() {
  const [s] = useApp();
  const friend = s.recording?.via === "alert" ? s.friends[s.recording.friendId] : undefined;
  if (!friend) return null;
  return (
    <div className="ks-voice-pill">
      <span className="ks-voice-pill-to">To {Fmt.firstName(friend.displayName)}</span>
      <LiveWave />
      <span className="ks-rec-hint">Let go of {VOICE_KEY_LABEL} to send · Esc cancels</span>
      <CancelRecordingButton label="Cancel voice reply" />
    </div>
  );
}
