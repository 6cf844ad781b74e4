// The composer's + button: a picture straight away, or a menu of Image, Screenshot and Voice memo.

import { useRef, useState } from "react";
import { keepFocus } from "../emoji/useEmojiTable";
import { Icon } from "../icons";
import { ScreenshotGlyph } from "./markupGlyphs";
import { useDismiss } from "./useDismiss";

export interface AttachMenuProps {
  onImage: () => void;
  onScreenshot?: () => void;
  onVoice?: () => void;
}

export function AttachMenu({ onImage, onScreenshot, onVoice }: AttachMenuProps) {
  const [open, setOpen] = useState(false);
  const wrap = useRef<HTMLDivElement>(null);

  // While open, a press outside or Escape closes it; that Escape goes no further.
  useDismiss(
    open,
    (target) => target instanceof Node && wrap.current?.contains(target) === true,
    () => setOpen(false),
  );

  const choose = (run: () => void) => () => {
    setOpen(false);
    run();
  };
  const onPlus = () => {
    if (!onScreenshot && !onVoice) onImage();
    else setOpen(!open);
  };

  return (
    <div className="ks-plus-wrap" ref={wrap}>
      <button
        type="button"
        className={open ? "ks-in-btn ks-plus ks-open" : "ks-in-btn ks-plus"}
        aria-label="Attach"
        aria-haspopup={onScreenshot || onVoice ? "menu" : undefined}
        aria-expanded={onScreenshot || onVoice ? open : undefined}
        {...keepFocus}
        onClick={onPlus}
      >
        <Icon name="plus" size={16} />
      </button>
      {open && (
        <div className="ks-plus-menu" role="menu">
          <button type="button" className="ks-menu-item" role="menuitem" {...keepFocus} onClick={choose(onImage)}>
            <Icon name="image" size={15} /> Image
          </button>
          {onScreenshot && (
            <button type="button" className="ks-menu-item" role="menuitem" {...keepFocus} onClick={choose(onScreenshot)}>
              <ScreenshotGlyph /> Screenshot
            </button>
          )}
          {onVoice && (
            <button type="button" className="ks-menu-item" role="menuitem" {...keepFocus} onClick={choose(onVoice)}>
              <Icon name="mic" size={15} /> Voice memo
            </button>
          )}
        </div>
      )}
    </div>
  );
}
