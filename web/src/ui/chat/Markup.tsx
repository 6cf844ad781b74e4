// The markup editor over the chat: draw pen strokes, arrows and boxes on a picture, then Done flattens them in.

import { useEffect, useRef, useState, type KeyboardEvent, type SyntheticEvent } from "react";
import {
  flatten,
  MARKUP_COLORS,
  MARKUP_SIZES,
  sendsAsIs,
  TOOLS,
  type MarkupResult,
  type MarkupTool,
  type Shape,
} from "../../markup";
import { canUndo, clear, keep, opened, undo, type Drawing } from "./markupHistory";
import { MarkupStage } from "./MarkupStage";
import { MarkupToolbar } from "./MarkupToolbar";
import { useMarkupPicture } from "./useMarkupPicture";

/** How long the editor fades out before it hands back. */
export const LEAVE_MS = 160;

export interface MarkupProps {
  /** The picture: a file, or a screenshot's PNG. */
  source: Blob;
  name: string;
  /** The strokes to start with. */
  shapes?: Shape[];
  onCancel: () => void;
  onDone: (result: MarkupResult) => void;
}

const NO_SHAPES: Shape[] = [];
const stop = (e: SyntheticEvent) => e.stopPropagation();
/** Drags and drops inside the editor stay here, and a drop does nothing. */
const stopAndPrevent = (e: SyntheticEvent) => {
  e.stopPropagation();
  e.preventDefault();
};

export function Markup({ source, name, shapes = NO_SHAPES, onCancel, onDone }: MarkupProps) {
  const picture = useMarkupPicture(source);
  const [drawing, setDrawing] = useState<Drawing>(() => opened(shapes));
  const [tool, setTool] = useState<MarkupTool>("pen");
  const [color, setColor] = useState<string>(MARKUP_COLORS[0].color);
  const [lineWidth, setLineWidth] = useState<number>(MARKUP_SIZES[1].width);
  const [busy, setBusy] = useState(false);
  const [leaving, setLeaving] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const leaveTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const loaded = picture !== null && picture !== "failed" ? picture : null;

  useEffect(() => {
    root.current?.focus();
    return () => {
      if (leaveTimer.current !== null) clearTimeout(leaveTimer.current);
    };
  }, []);

  const leave = (then: () => void) => {
    if (leaveTimer.current !== null) return;
    setLeaving(true);
    leaveTimer.current = setTimeout(then, LEAVE_MS);
  };

  const cancel = () => {
    if (!busy) leave(onCancel);
  };

  const done = async () => {
    if (!loaded || busy || leaveTimer.current !== null) return;
    setBusy(true);
    const { shapes: drawn } = drawing;
    try {
      const file = sendsAsIs(source, drawn) ? source : await flatten(loaded, drawn, name);
      leave(() => onDone({ file, original: source, shapes: drawn, name }));
    } catch (error) {
      console.error("markup:", error);
      setBusy(false);
    }
  };

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const key = e.key.toUpperCase();
    const command = e.ctrlKey || e.metaKey;
    const choice = TOOLS.find((t) => t.key === key);
    if (e.key === "Escape") {
      cancel();
    } else if (e.key === "Enter" && !(e.target instanceof HTMLButtonElement)) {
      void done();
    } else if (command && key === "Z") {
      setDrawing(undo);
    } else if (choice && !command && !e.altKey) {
      setTool(choice.tool);
    } else {
      return;
    }
    e.preventDefault();
    e.stopPropagation();
  };

  return (
    <div
      ref={root}
      className={leaving ? "ks-markup ks-leaving" : "ks-markup"}
      role="dialog"
      aria-modal="true"
      aria-label="Mark up the picture"
      tabIndex={-1}
      onKeyDown={onKeyDown}
      onPaste={stop}
      onDragEnter={stopAndPrevent}
      onDragLeave={stop}
      onDragOver={stopAndPrevent}
      onDrop={stopAndPrevent}
    >
      <div className="ks-mk-bar">
        <button type="button" className="ks-plain ks-mk-text" onClick={cancel}>
          Cancel
        </button>
        <span className="ks-mk-title">Mark up</span>
        <button type="button" className="ks-mk-done" disabled={!loaded || busy} onClick={() => void done()}>
          {busy ? "Saving…" : "Done"}
        </button>
      </div>
      <MarkupStage
        picture={picture}
        shapes={drawing.shapes}
        tool={tool}
        color={color}
        lineWidth={lineWidth}
        onShape={(shape) => setDrawing((d) => keep(d, shape))}
      />
      <MarkupToolbar
        tool={tool}
        color={color}
        lineWidth={lineWidth}
        canUndo={canUndo(drawing)}
        canClear={drawing.shapes.length > 0}
        onTool={setTool}
        onColor={setColor}
        onLineWidth={setLineWidth}
        onUndo={() => setDrawing(undo)}
        onClear={() => setDrawing(clear)}
      />
    </div>
  );
}
