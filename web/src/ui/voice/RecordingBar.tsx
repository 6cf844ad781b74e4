// The chat composer while a voice note is recorded: cancel, the live waveform, and send.

import { keepFocus } from "../emoji/useEmojiTable";
import { useStore } from "../hooks";
import { Icon } from "../icons";
import { LiveWave } from "./LiveWave";

export function RecordingBar() {
  const store = useStore();
  return (
    <div className="ks-compose">
      <div className="ks-recording">
        <button
          type="button"
          className="ks-icon-btn ks-sm"
          aria-label="Cancel voice note"
          {...keepFocus}
          onClick={() => void store.cancelRecording()}
        >
          <Icon name="x" size={13} />
        </button>
        <LiveWave />
      </div>
      <button
        type="button"
        className="ks-square ks-filled"
        aria-label="Send voice note"
        {...keepFocus}
        onClick={() => void store.stopRecording(true)}
      >
        <Icon name="send" size={15} />
      </button>
    </div>
  );
}
