// The waiting picture above the composer: its thumbnail (press to mark it up), its size, and Remove.

import { formatBytes } from "../../media";
import { keepFocus } from "../emoji/useEmojiTable";
import { Icon } from "../icons";
import type { Attachment } from "./useWaitingPicture";

export interface WaitingPicturePreviewProps {
  picture: Attachment;
  /** Whether text waits beside it. */
  withText: boolean;
  onMarkup: () => void;
  onRemove: () => void;
}

const THUMB = { width: 40, height: 40, objectFit: "cover", borderRadius: 8, display: "block" } as const;

export function WaitingPicturePreview({ picture, withText, onMarkup, onRemove }: WaitingPicturePreviewProps) {
  // A GIF would lose its motion in the editor, so its thumbnail is only a picture.
  const thumb = <img src={picture.url} alt="" width={picture.w} height={picture.h} draggable={false} style={THUMB} />;
  return (
    <div className="ks-attach">
      {picture.file.type === "image/gif" ? (
        thumb
      ) : (
        <button type="button" className="ks-attach-edit ks-plain" aria-label="Mark up image" title="Mark up" onClick={onMarkup}>
          {thumb}
        </button>
      )}
      <div style={{ flex: 1, minWidth: 0 }}>
        <div className="ks-attach-name">Image · {formatBytes(picture.file.size)}</div>
        <div style={{ fontSize: 11, color: "var(--ks-grey)" }}>
          {withText ? "Sends with your message" : "Press Enter to send"}
        </div>
      </div>
      <button type="button" className="ks-icon-btn ks-sm" aria-label="Remove image" {...keepFocus} onClick={onRemove}>
        <Icon name="x" size={13} />
      </button>
    </div>
  );
}
