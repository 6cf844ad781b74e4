// The markup editor's toolbar: the tools, the colours, the line widths, Undo and Clear.

import type { CSSProperties, ReactNode } from "react";
import { MARKUP_COLORS, MARKUP_SIZES, TOOLS, type MarkupTool } from "../../markup";
import { Icon } from "../icons";
import { ToolGlyph, UndoGlyph } from "./markupGlyphs";

export interface MarkupToolbarProps {
  tool: MarkupTool;
  color: string;
  lineWidth: number;
  canUndo: boolean;
  canClear: boolean;
  onTool: (tool: MarkupTool) => void;
  onColor: (color: string) => void;
  onLineWidth: (width: number) => void;
  onUndo: () => void;
  onClear: () => void;
}

/** One choice of a radio group: a colour or a line width. */
function Choice(props: {
  label: string;
  on: boolean;
  className: string;
  style?: CSSProperties;
  onPick: () => void;
  children?: ReactNode;
}) {
  return (
    <button
      type="button"
      role="radio"
      aria-checked={props.on}
      aria-label={props.label}
      className={props.on ? `${props.className} ks-on` : props.className}
      style={props.style}
      onClick={props.onPick}
    >
      {props.children}
    </button>
  );
}

export function MarkupToolbar(props: MarkupToolbarProps) {
  const { tool, color, lineWidth } = props;
  return (
    <div className="ks-mk-tools" role="toolbar" aria-label="Markup tools">
      <div className="ks-mk-group">
        {TOOLS.map((t) => (
          <button
            key={t.tool}
            type="button"
            className={t.tool === tool ? "ks-mk-tool ks-on" : "ks-mk-tool"}
            aria-label={t.label}
            aria-pressed={t.tool === tool}
            title={`${t.label} (${t.key})`}
            onClick={() => props.onTool(t.tool)}
          >
            <ToolGlyph tool={t.tool} />
          </button>
        ))}
      </div>
      <span className="ks-mk-sep" />
      <div className="ks-mk-group" role="radiogroup" aria-label="Colour">
        {MARKUP_COLORS.map((c) => (
          <Choice
            key={c.name}
            label={c.name}
            on={c.color === color}
            className="ks-mk-swatch"
            style={{ "--ks-swatch": c.color } as CSSProperties}
            onPick={() => props.onColor(c.color)}
          />
        ))}
      </div>
      <span className="ks-mk-sep" />
      <div className="ks-mk-group" role="radiogroup" aria-label="Line width">
        {MARKUP_SIZES.map((s) => {
          const dot = 4 + 0.9 * s.width;
          return (
            <Choice
              key={s.name}
              label={s.name}
              on={s.width === lineWidth}
              className="ks-mk-size"
              onPick={() => props.onLineWidth(s.width)}
            >
              <span
                style={{
                  display: "block",
                  margin: "auto",
                  width: dot,
                  height: dot,
                  borderRadius: "50%",
                  background: "currentColor",
                }}
              />
            </Choice>
          );
        })}
      </div>
      <span className="ks-mk-sep" />
      <div className="ks-mk-group">
        <button
          type="button"
          className="ks-mk-tool"
          aria-label="Undo"
          title="Undo (⌘Z)"
          disabled={!props.canUndo}
          onClick={props.onUndo}
        >
          <UndoGlyph />
        </button>
        <button
          type="button"
          className="ks-mk-tool"
          aria-label="Clear drawing"
          title="Clear"
          disabled={!props.canClear}
          onClick={props.onClear}
        >
          <Icon name="trash" size={16} />
        </button>
      </div>
    </div>
  );
}
