// The recording row of a message alert while the voice-reply shortcut is held.

import { keepFocus } from "../emoji/useEmojiTable";
import { useStore } from "../hooks";
import { Icon } from "../icons";
import { LiveWave } from "./LiveWave";

export function AlertRecording({ first }: { first: string }) {
  const store = useStore();
  return (
    <div className="ks-recording ks-alert-rec" role="group" aria-label={`Recording a voice reply to ${first}`}>
      <button
        type="button"
        className="ks-icon-btn ks-sm"
        aria-label="Cancel voice reply"
        {...keepFocus}
        onClick={() => void store.cancelRecording()}
      >
        <Icon name="x" size={13} />
      </button>
      <LiveWave />
      <span className="ks-rec-hint">Let go to send</span>
    </div>
  );
}
