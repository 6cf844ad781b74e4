// The small cancel button of every recording row: it throws the note away and leaves the focus where it was.

import { keepFocus } from "../emoji/useEmojiTable";
import { useStore } from "../hooks";
import { Icon } from "../icons";

export function CancelRecordingButton({ label }: { label: string }) {
  const store = useStore();
  return (
    <button
      type="button"
      className="ks-icon-btn ks-sm"
      aria-label={label}
      {...keepFocus}
      onClick={() => void store.cancelRecording()}
    >
      <Icon name="x" size={13} />
    </button>
  );
}
