// The picture waiting in the composer: its local preview address, its pixel size once read, and its markup.

import { useEffect, useRef, useState } from "react";
import type { Shape } from "../../markup";
import { imageProblem, imageSize } from "../../media";

/** What a marked-up picture was drawn from, so the editor can open on it again with every stroke undoable. */
export interface MarkupSource {
  source: Blob;
  shapes: Shape[];
  name: string;
}

export interface Attachment {
  file: Blob;
  /** The name it is sent under. */
  name: string;
  /** A local object address for the preview. */
  url: string;
  w?: number;
  h?: number;
  markup?: MarkupSource;
}

export interface WaitingPicture {
  waiting: Attachment | null;
  /** Makes the file the waiting picture (replacing any other); a file that can't be sent is refused with a toast. */
  take: (file: Blob, name: string, markup?: MarkupSource) => boolean;
  /** Drops the waiting picture (removed, or handed over to be sent). */
  drop: () => void;
  /** A picture handed over and refused waits again, unless another one waits by now. */
  putBack: (picture: Attachment) => void;
}

/** Keeps at most one waiting picture; its preview address is released when it is replaced, dropped or the pane closes. */
export function useWaitingPicture(showProblem: (text: string) => void): WaitingPicture {
  const [waiting, setWaiting] = useState<Attachment | null>(null);
  const current = useRef<Attachment | null>(null);

  const replace = (next: Attachment | null) => {
    if (current.current) URL.revokeObjectURL(current.current.url);
    current.current = next;
    setWaiting(next);
  };

  /** False once the pane has closed: a picture given back then would only hold its preview address. */
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
      replace(null);
    };
  }, []);

  const take = (file: Blob, name: string, markup?: MarkupSource) => {
    const problem = imageProblem(file.type, file.size);
    if (problem !== null) {
      showProblem(problem);
      return false;
    }
    const next: Attachment = { file, name, url: URL.createObjectURL(file), markup };
    replace(next);
    void imageSize(file).then((size) => {
      // Applied only when the same picture still waits.
      if (size === null || current.current !== next) return;
      const sized = { ...next, ...size };
      current.current = sized;
      setWaiting(sized);
    });
    return true;
  };

  const putBack = (picture: Attachment) => {
    if (shown.current && current.current === null) replace({ ...picture, url: URL.createObjectURL(picture.file) });
  };

  return { waiting, take, drop: () => replace(null), putBack };
}
