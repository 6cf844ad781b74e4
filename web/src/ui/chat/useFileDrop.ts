// Dropping a picture anywhere on the chat pane: the drop zone shows while a drag that carries files is over it.

import { useRef, useState, type DragEvent } from "react";
import { firstFile } from "../../media";

const carriesFiles = (e: DragEvent) => e.dataTransfer?.types.includes("Files") === true;

export function useFileDrop(onFile: (file: File) => void) {
  const [dragging, setDragging] = useState(false);
  // Entering a child fires before leaving its parent, so the zone hides only when every enter has left.
  const depth = useRef(0);
  const handlers = {
    onDragEnter(e: DragEvent) {
      if (!carriesFiles(e)) return;
      e.preventDefault();
      depth.current += 1;
      setDragging(true);
    },
    onDragLeave(e: DragEvent) {
      if (!carriesFiles(e)) return;
      depth.current = Math.max(0, depth.current - 1);
      if (depth.current === 0) setDragging(false);
    },
    onDragOver(e: DragEvent) {
      // Without this the browser won't drop here.
      if (carriesFiles(e)) e.preventDefault();
    },
    onDrop(e: DragEvent) {
      if (!carriesFiles(e)) return;
      e.preventDefault();
      depth.current = 0;
      setDragging(false);
      const file = firstFile(e.dataTransfer.files);
      if (file) onFile(file);
    },
  };
  return { dragging, handlers };
}
