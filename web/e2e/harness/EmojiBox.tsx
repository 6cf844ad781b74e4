// A message box with the emoji composer, standing in for the chat pane's composer in the browser tests.

import { useRef, useState } from "react";
import { useEmojiComposer } from "../../src/ui/emoji";

export function EmojiBox({ pane = false, onSend }: { pane?: boolean; onSend: (text: string) => void }) {
  const input = useRef<HTMLInputElement | null>(null);
  const [value, setValue] = useState("");
  const emoji = useEmojiComposer(input, value, setValue, { pane });
  return (
    <div style={{ position: "relative", marginTop: 420, width: 400, pointerEvents: "auto" }}>
      {emoji.popover}
      <div className="ks-row-inline">
        {emoji.button}
        <input
          ref={input}
          className="ks-field ks-box"
          aria-label="Message"
          value={value}
          onChange={(event) => emoji.change(event.target.value, event.target.selectionStart ?? event.target.value.length)}
          onSelect={emoji.select}
          onKeyDown={(event) => {
            if (emoji.keyDown(event)) return;
            if (event.key === "Enter") onSend(value);
          }}
        />
      </div>
    </div>
  );
}
