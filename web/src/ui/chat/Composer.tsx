// The chat's composer: the + menu, the message field, the emoji and nudge buttons, and send or save beside them.

import { useRef, type ClipboardEvent, type KeyboardEvent, type ReactNode, type RefObject } from "react";
import { IMAGE_ACCEPT } from "../../media";
import type { EmojiComposer } from "../emoji/useEmojiComposer";
import { keepFocus } from "../emoji/useEmojiTable";
import { Icon } from "../icons";
import { AttachMenu } from "./AttachMenu";

const VISUALLY_HIDDEN = { position: "absolute", width: 1, height: 1, overflow: "hidden", clip: "rect(0 0 0 0)" } as const;

export interface ComposerProps {
  first: string;
  draft: string;
  editing: boolean;
  /** A picture waits to go with the message. */
  pictureWaits: boolean;
  /** Kept mounted while a recording stands in for it, so the typed text stays. */
  hidden: boolean;
  /** The microphone button, shown when there is nothing to send. */
  mic: ReactNode;
  input: RefObject<HTMLInputElement | null>;
  emoji: EmojiComposer;
  onDraft: (text: string) => void;
  onKeyDown: (e: KeyboardEvent<HTMLInputElement>) => void;
  onPaste: (e: ClipboardEvent<HTMLInputElement>) => void;
  /** A file chosen in the file picker. */
  onFile: (file: File) => void;
  /** Offered only where the browser can capture a screen. */
  onScreenshot?: () => void;
  onVoice: () => void;
  onNudge: () => void;
  onSend: () => void;
}

export function Composer(props: ComposerProps) {
  const { first, draft, editing, input, emoji } = props;
  const picker = useRef<HTMLInputElement>(null);
  const hasText = draft.trim() !== "";

  let beside = null;
  if (editing) {
    beside = (
      <button
        type="button"
        className="ks-square ks-filled"
        aria-label="Save edit"
        title="Save edit"
        disabled={!hasText}
        {...keepFocus}
        onClick={props.onSend}
      >
        <Icon name="check" size={15} />
      </button>
    );
  } else if (hasText || props.pictureWaits) {
    beside = (
      <button type="button" className="ks-square ks-filled" aria-label="Send message" {...keepFocus} onClick={props.onSend}>
        <Icon name="send" size={15} />
      </button>
    );
  }

  return (
    <div className="ks-compose" hidden={props.hidden}>
      <label htmlFor="ks-chat-input" style={VISUALLY_HIDDEN}>
        Message {first}
      </label>
      <input
        ref={picker}
        type="file"
        accept={IMAGE_ACCEPT}
        hidden
        onChange={(e) => {
          const file = e.target.files?.[0];
          // Cleared so that the same file can be chosen again.
          e.target.value = "";
          if (file) props.onFile(file);
        }}
      />
      <div className="ks-inbox">
        {!editing && (
          <AttachMenu onImage={() => picker.current?.click()} onScreenshot={props.onScreenshot} onVoice={props.onVoice} />
        )}
        <input
          id="ks-chat-input"
          ref={input}
          className="ks-inbox-field"
          value={draft}
          placeholder={editing ? "Edit message" : `Message ${first}`}
          autoComplete="off"
          enterKeyHint={editing ? "done" : "send"}
          onChange={(e) => props.onDraft(emoji.change(e.target.value, e.target.selectionStart ?? e.target.value.length))}
          onKeyDown={props.onKeyDown}
          onSelect={emoji.select}
          onPaste={props.onPaste}
        />
        {emoji.button}
        {!editing && (
          <button
            type="button"
            className="ks-in-btn"
            aria-label={`Nudge ${first}`}
            title={`Nudge ${first}`}
            {...keepFocus}
            onClick={props.onNudge}
          >
            <Icon name="zap" size={15} />
          </button>
        )}
      </div>
      {beside ?? props.mic}
      {emoji.popover}
    </div>
  );
}
