// The tapback picker over a bubble: the six tapbacks (or the grid of more), the message's actions, a delete's question.

import { useLayoutEffect, useRef, useState, type CSSProperties } from "react";
import { MORE_EMOJI, sameEmoji, TAPBACKS } from "../../reactions";
import { Icon } from "../icons";
import { keepFocus } from "../emoji/useEmojiTable";
import { placePicker, type Box, type PickFrom } from "./placement";

export interface TapbackPickerProps {
  from: PickFrom;
  /** Your keys on the message. */
  mine: readonly string[];
  onPick: (key: string) => void;
  onReply?: () => void;
  onCopy?: () => void;
  onEdit?: () => void;
  onDelete?: () => void;
  /** The friend's first name. */
  friend: string;
}

function boxOf(element: Element | null | undefined): Box | null {
  if (!element) return null;
  const r = element.getBoundingClientRect();
  return { left: r.left, top: r.top, width: r.width, height: r.height };
}

/** Places the picker relative to the bubble's area it lies in, before paint; invisible until placed. */
function usePlacement(from: PickFrom, form: unknown): [React.RefObject<HTMLDivElement | null>, CSSProperties] {
  const ref = useRef<HTMLDivElement>(null);
  const [style, setStyle] = useState<CSSProperties>({ visibility: "hidden" });
  useLayoutEffect(() => {
    const picker = ref.current;
    const area = picker?.closest(".ks-react-at");
    const view = boxOf(picker?.closest(".ks-msgs"));
    const bubble = boxOf(area);
    if (!picker || !area || !view || !bubble) return;
    const place = placePicker(from, {
      view,
      bubble,
      badges: boxOf(area.querySelector(".ks-tapbacks")),
      button: boxOf(area.querySelector(".ks-react-btn:not(.ks-reply-btn)")),
      picker: { width: picker.offsetWidth, height: picker.offsetHeight },
    });
    setStyle({ position: "absolute", left: place.left, top: place.top, transformOrigin: place.origin });
  }, [from, form]);
  return [ref, style];
}

export function TapbackPicker({ from, mine, onPick, onReply, onCopy, onEdit, onDelete, friend }: TapbackPickerProps) {
  const [grid, setGrid] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const [ref, style] = usePlacement(from, `${grid}${confirming}`);
  const isMine = (key: string) => mine.some((own) => sameEmoji(own, key));
  const extra = mine.filter((own) => !TAPBACKS.some((t) => sameEmoji(t.key, own)));

  if (confirming) {
    return (
      <div
        ref={ref}
        style={style}
        className="ks-tapback-picker ks-tap-confirm"
        role="alertdialog"
        aria-label="Delete message"
        data-tapback=""
      >
        <p>Delete for you and {friend}?</p>
        <div className="ks-tap-actions ks-always">
          <button type="button" className="ks-danger-text" autoFocus onClick={onDelete}>
            <Icon name="trash" size={14} /> Delete
          </button>
          <button type="button" onClick={() => setConfirming(false)}>
            Cancel
          </button>
        </div>
      </div>
    );
  }

  const choice = (key: string, label: string) => (
    <button
      key={key}
      type="button"
      className={isMine(key) ? "ks-tap ks-on" : "ks-tap"}
      aria-label={label}
      aria-pressed={isMine(key)}
      {...keepFocus}
      onClick={() => onPick(key)}
    >
      {key}
    </button>
  );
  const hasActions = onReply || onCopy || onEdit || onDelete;
  return (
    <div ref={ref} style={style} className="ks-tapback-picker" role="group" aria-label="React" data-tapback="">
      {grid ? (
        <div className="ks-tap-grid">{MORE_EMOJI.map((key) => choice(key, key))}</div>
      ) : (
        <div className="ks-tap-row">
          {TAPBACKS.map((t) => choice(t.key, t.label))}
          {extra.map((key) => choice(key, key))}
          <button
            type="button"
            className="ks-tap ks-tap-more"
            aria-label="More emoji"
            {...keepFocus}
            onClick={() => setGrid(true)}
          >
            <Icon name="plus" size={16} />
          </button>
        </div>
      )}
      {hasActions && (
        <div className={onEdit || onDelete ? "ks-tap-actions ks-always" : "ks-tap-actions"}>
          {onReply && (
            <button type="button" className="ks-touch-only" {...keepFocus} onClick={onReply}>
              <Icon name="reply" size={14} /> Reply
            </button>
          )}
          {onCopy && (
            <button type="button" className="ks-touch-only" {...keepFocus} onClick={onCopy}>
              <Icon name="copy" size={14} /> Copy
            </button>
          )}
          {onEdit && (
            <button type="button" {...keepFocus} onClick={onEdit}>
              <Icon name="pencil" size={14} /> Edit
            </button>
          )}
          {onDelete && (
            <button type="button" className="ks-danger-text" {...keepFocus} onClick={() => setConfirming(true)}>
              <Icon name="trash" size={14} /> Delete
            </button>
          )}
        </div>
      )}
    </div>
  );
}
