// The program's window on the test's X display, read with the X tools.
import { execFileSync } from "node:child_process";

export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

/**
 * The longest a tool of the desktop may take: called synchronously, one that hangs would hold off the test's own
 * time limit, so it fails by name instead.
 */
export const TOOL_MS = 30_000;

/** A tool of the desktop, its output as text. */
export const x = (tool: string, ...args: string[]) => execFileSync(tool, args, { encoding: "utf8", timeout: TOOL_MS });

/**
 * The program's mapped window (the tray icon's window has the same name, and is far smaller): its position on the
 * screen and its inner size.
 */
export function programWindow(): { id: string; box: Box } | null {
  let ids: string[] = [];
  try {
    ids = x("xdotool", "search", "--onlyvisible", "--name", "^Ambrel$").trim().split("\n").filter(Boolean);
  } catch {
    return null; // none mapped
  }
  for (const id of ids) {
    const info = x("xwininfo", "-id", id);
    const field = (name: string) => Number(info.match(new RegExp(`${name}:\\s+(-?\\d+)`))![1]);
    const box = {
      x: field("Absolute upper-left X"),
      y: field("Absolute upper-left Y"),
      width: field("Width"),
      height: field("Height"),
    };
    if (box.width > 32 && info.includes("IsViewable")) return { id, box };
  }
  return null;
}

/** The largest island's window (the shell's limits): the program's window keeps it, cut to the screen, in the island's form. */
const ISLAND_MOST = { width: 720, height: 900 };

/** The program's window in the island's form on a screen of this size: the largest island, cut to it, at its top centre. */
export function islandExtent(screen: { width: number; height: number }): Box {
  const width = Math.min(ISLAND_MOST.width, screen.width);
  return { x: Math.round((screen.width - width) / 2), y: 0, width, height: Math.min(ISLAND_MOST.height, screen.height) };
}

/** The island's page, of this size, in the program's window: at its top centre. */
export function islandIn(program: Box, size: { width: number; height: number }): Box {
  return { x: program.x + Math.round((program.width - size.width) / 2), y: program.y, ...size };
}

/** A tool asked of a window that may be gone meanwhile: its complaint is no news. */
const quiet = (tool: string, ...args: string[]) =>
  execFileSync(tool, args, { encoding: "utf8", timeout: TOOL_MS, stdio: ["ignore", "pipe", "ignore"] });

/** Whether a tooltip window is mapped on the display (the toolkit's, of the tooltip window type). */
export function tooltipShown(): boolean {
  const ids = x("xwininfo", "-root", "-children").match(/0x[0-9a-f]+/g) ?? [];
  return ids.slice(1).some((id) => {
    try {
      return (
        quiet("xprop", "-id", id, "_NET_WM_WINDOW_TYPE").includes("_NET_WM_WINDOW_TYPE_TOOLTIP") &&
        quiet("xwininfo", "-id", id).includes("IsViewable")
      );
    } catch {
      return false; // gone meanwhile
    }
  });
}
