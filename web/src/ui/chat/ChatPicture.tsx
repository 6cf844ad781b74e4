// A picture in a chat: sized before it loads when its size is known, and a button that opens the viewer.

import { useEffect, useState, type CSSProperties } from "react";
import type { ChatImage } from "../../chat/messages";
import { fit, ImageGone } from "../../media";
import { useStore } from "../hooks";
import { Icon } from "../icons";

export interface ChatPictureProps {
  image: ChatImage;
  /** The widest it may be; it may be 1.1 times as high. */
  max: number;
  /** Still sending. */
  dim: boolean;
  onOpen: (url: string, name: string) => void;
  /** A picture that came without its size finished loading. */
  onLoad?: () => void;
}

/** The smallest box of a picture whose size is unknown. */
const UNKNOWN_MIN = { width: 120, height: 90 };

/** The picture's box: scaled down to fit when its size is known, else between the least and the most. */
export function pictureBox(image: Pick<ChatImage, "w" | "h">, max: number): CSSProperties {
  const size = fit(image.w, image.h, max, max * 1.1);
  if (size) return { width: size.w, height: size.h };
  return { minWidth: UNKNOWN_MIN.width, minHeight: UNKNOWN_MIN.height, maxWidth: max, maxHeight: max * 1.1 };
}

type Address = { url: string } | { failed: "gone" | "error" } | null;

export function ChatPicture({ image, max, dim, onOpen, onLoad }: ChatPictureProps) {
  const store = useStore();
  const [retries, setRetries] = useState(0);
  const [fetched, setFetched] = useState<Address>(null);
  const { mxc, localUrl } = image;

  useEffect(() => {
    if (localUrl) return;
    let current = true;
    setFetched(null);
    store.imageUrl(image).then(
      (url) => current && setFetched({ url }),
      (error: unknown) => current && setFetched({ failed: error instanceof ImageGone ? "gone" : "error" }),
    );
    return () => {
      current = false;
    };
    // The address changes only with the content address, the local one or a retry.
  }, [store, mxc, localUrl, retries]);

  const address: Address = localUrl ? { url: localUrl } : fetched;
  const box = pictureBox(image, max);
  const sized = image.w !== undefined && image.h !== undefined && image.w > 0 && image.h > 0;

  if (address && "failed" in address) {
    const gone = address.failed === "gone";
    return (
      <button
        type="button"
        className="ks-pic ks-pic-missing"
        style={sized ? box : undefined}
        disabled={gone}
        onClick={() => setRetries((n) => n + 1)}
      >
        <Icon name="image" size={16} />
        {gone ? "Image expired" : "Couldn't load this image · Retry"}
      </button>
    );
  }
  const url = address?.url;
  return (
    <button
      type="button"
      className={dim ? "ks-pic ks-dim" : "ks-pic"}
      style={box}
      aria-label={`Open ${image.name}`}
      disabled={url === undefined}
      onClick={() => url !== undefined && onOpen(url, image.name)}
    >
      {url !== undefined && <img src={url} alt="" draggable={false} onLoad={sized ? undefined : onLoad} />}
    </button>
  );
}
