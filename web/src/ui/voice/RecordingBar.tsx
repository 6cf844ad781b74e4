// The chat composer while a voice note is recorded: cancel, the live waveform, and send.

import { keepFocus } from "../emoji/useEmojiTable";
import { useStore } from "../hooks";
import { Icon } from "../icons";
import { CancelRecordingButton } from "./CancelRecordingButton";
import { LiveWave } from "./LiveWave";

export function RecordingBar() {
  const store = useStore();
  return (
    <div className="ks-compose">
      <div className="ks-recording">
        <CancelRecordingButton label="Cancel voice note" />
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
