// The markup editor's toolbar: the tools, the colours, the line widths, Undo and Clear.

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
          <button
            key={c.name}
            type="button"
            role="radio"
            aria-checked={c.color === color}
            aria-label={c.name}
            className={c.color === color ? "ks-mk-swatch ks-on" : "ks-mk-swatch"}
            style={{ "--ks-swatch": c.color } as React.CSSProperties}
            onClick={() => props.onColor(c.color)}
          />
        ))}
      </div>
      <span className="ks-mk-sep" />
      <div className="ks-mk-group" role="radiogroup" aria-label="Line width">
        {MARKUP_SIZES.map((s) => {
          const dot = 4 + 0.9 * s.width;
          return (
            <button
              key={s.name}
              type="button"
              role="radio"
              aria-checked={s.width === lineWidth}
              aria-label={s.name}
              className={s.width === lineWidth ? "ks-mk-size ks-on" : "ks-mk-size"}
              onClick={() => props.onLineWidth(s.width)}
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
            </button>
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
