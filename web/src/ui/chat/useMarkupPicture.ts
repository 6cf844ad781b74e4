// The picture the markup editor draws on, decoded from an object address that lives as long as the editor.

import { useEffect, useState } from "react";
import type { MarkupPicture } from "../../markup";

/** The decoded picture, "failed" when it can't be decoded, or null while it loads. */
export function useMarkupPicture(source: Blob): MarkupPicture | "failed" | null {
  const [picture, setPicture] = useState<MarkupPicture | "failed" | null>(null);
  useEffect(() => {
    const url = URL.createObjectURL(source);
    const image = new Image();
    let live = true;
    setPicture(null);
    image.onload = () => {
      if (!live) return;
      if (image.naturalWidth > 0 && image.naturalHeight > 0) {
        setPicture({ image, width: image.naturalWidth, height: image.naturalHeight });
      } else {
        setPicture("failed");
      }
    };
    image.onerror = () => live && setPicture("failed");
    image.src = url;
    return () => {
      live = false;
      URL.revokeObjectURL(url);
    };
  }, [source]);
  return picture;
}
