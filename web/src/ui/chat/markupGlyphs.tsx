// The glyphs of the markup editor and the + menu, drawn on the icons' 24-unit grid.

import type { ReactNode } from "react";
import type { MarkupTool } from "../../markup";

function Glyph({ children, size = 16 }: { children: ReactNode; size?: number }) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {children}
    </svg>
  );
}

const TOOL_GLYPHS: Record<MarkupTool, ReactNode> = {
  pen: <path d="M17 3a2.85 2.85 0 0 1 4 4L7.5 20.5 2 22l1.5-5.5Z" />,
  arrow: <path d="M7 17 17 7M8 7h9v9" />,
  rect: <rect x="4" y="5" width="16" height="14" rx="2.5" />,
};

export function ToolGlyph({ tool }: { tool: MarkupTool }) {
  return <Glyph>{TOOL_GLYPHS[tool]}</Glyph>;
}

/** A hooked arrow back to the left. */
export function UndoGlyph() {
  return (
    <Glyph>
      <path d="M9 14 4 9l5-5" />
      <path d="M4 9h10.5a5.5 5.5 0 0 1 0 11H11" />
    </Glyph>
  );
}

/** Framing corners around a small screen. */
export function ScreenshotGlyph() {
  return (
    <Glyph>
      <path d="M3 7V5a2 2 0 0 1 2-2h2M17 3h2a2 2 0 0 1 2 2v2M21 17v2a2 2 0 0 1-2 2h-2M7 21H5a2 2 0 0 1-2-2v-2" />
      <rect x="7" y="8" width="10" height="7" rx="1" />
      <path d="M10 17.5h4" />
    </Glyph>
  );
}
