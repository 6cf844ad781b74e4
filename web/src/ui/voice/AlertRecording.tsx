// The recording row of a message alert while the voice-reply shortcut is held.

import { CancelRecordingButton } from "./CancelRecordingButton";
import { LiveWave } from "./LiveWave";

export function AlertRecording({ first }: { first: string }) {
  return (
    <div className="ks-recording ks-alert-rec" role="group" aria-label={`Recording a voice reply to ${first}`}>
      <CancelRecordingButton label="Cancel voice reply" />
      <LiveWave />
      <span className="ks-rec-hint">Let go to send</span>
    </div>
  );
}
