// The views in the desktop's own engine: the real program loads the views' harness through KS_DESKTOP_URL and
// takes its steps from here (the harness's `drive`), each outcome coming back through the page's log. Every scene
// gets the layout check in the messenger window; then, in the notch style, the island's window is photographed
// under the compositor and its pixels read: the desktop shows through everywhere outside the shape and its
// shadow, and the shadow and glow fade out inside the window instead of being cut at its edge.
// AMBREL_DESKTOP names the program, AMBREL_E2E_SHOTS the folder for the pictures (its "webkit" folder).
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { HarnessApi } from "../../../web/e2e/harness/main";
import { SCENES } from "../../../web/e2e/harness/scenes";
import { startHarnessServer, type HarnessServer } from "../../../web/e2e/server";
import { islandWindow, MORPH_MS } from "../../../web/src/ui/islandWindow";
import { Driver } from "./driver";
import { Program, progress, WAIT_MS } from "./program";
import { islandExtent, islandIn, programWindow, TOOL_MS, tooltipShown, x, type Box } from "./windows";

const program = process.env.AMBREL_DESKTOP ?? "";
const frameGrab = process.env.AMBREL_FRAME_GRAB ?? "";
const shots = join(process.env.AMBREL_E2E_SHOTS ?? "", "webkit");
const appData = join(process.env.XDG_DATA_HOME ?? "", "ai.kestrune.desktop");
/** The messenger window's inner size, as the browser tests' wide scenes. */
const WINDOW = { width: 1100, height: 800 };

/**
 * Whether the pointer at this point of the screen finds a window, as a press there would, and not the bare desktop
 * (the root window: nothing else lies under the island). The window found is the window manager's frame.
 */
function pointerOnWindow(px: number, py: number): boolean {
  x("xdotool", "mousemove", "--sync", String(px), String(py));
  const under = Number(x("xdotool", "getmouselocation", "--shell").match(/WINDOW=(\d+)/)![1]);
  return under !== parseInt(x("xwininfo", "-root").match(/Window id: (0x[0-9a-f]+)/)![1]!, 16);
}

/** The screen's size, read once. */
let screenSize: { width: number; height: number } | null = null;
function screen(): { width: number; height: number } {
  if (screenSize) return screenSize;
  const [, width, height] = x("xdpyinfo").match(/dimensions:\s+(\d+)x(\d+)/)!;
  return (screenSize = { width: Number(width), height: Number(height) });
}

/** A picture of the whole screen as the compositor shows it, read as RGB at once and saved under `name` later. */
class Shot {
  readonly rgb: Buffer;
  readonly width = screen().width;

  constructor(readonly name: string) {
    this.rgb = execFileSync("import", ["-window", "root", "-depth", "8", "rgb:-"], { maxBuffer: 64 << 20, timeout: TOOL_MS });
  }

  save(): void {
    const { width, height } = screen();
    execFileSync("convert", ["-size", `${width}x${height}`, "-depth", "8", "rgb:-", join(shots, `${this.name}.png`)], {
      input: this.rgb,
    });
  }

  pixel(px: number, py: number): [number, number, number] {
    const at = (py * this.width + px) * 3;
    return [this.rgb[at]!, this.rgb[at + 1]!, this.rgb[at + 2]!];
  }

  /** The bare desktop, read far from any window. */
  desktop(): Rgb {
    return this.pixel(this.width - 4, screen().height - 4);
  }

  /** Within a few steps of the bare desktop: the desktop showing through. */
  isDesktop(px: number, py: number): boolean {
    const bare = this.desktop();
    return this.pixel(px, py).every((value, i) => Math.abs(value - bare[i]!) <= 4);
  }
}

const isBlack = ([r, g, b]: [number, number, number]) => Math.max(r, g, b) <= 12;

/**
 * The darkest a pixel beside or under the shape may be (its brightest channel): the expanded shadow, black at 38%,
 * is 79 over the grey desktop where it is strongest, while translucent pixels blended again on every repaint come
 * out near black.
 */
const SHADOW_FLOOR = 60;

/** The darkest pixel beside the shape, above the band of its round corners, and under it. */
function darkestAround(shot: Shot, window: Box, shape: { width: number; height: number }): [number, number] {
  const left = window.x + (window.width - shape.width) / 2;
  const beside = (px: number) => px < Math.floor(left) - 1 || px > Math.ceil(left + shape.width);
  let darkest: [number, number] = [window.x, window.y + window.height - 1];
  const value = (point: [number, number]) => Math.max(...shot.pixel(...point));
  for (let py = window.y; py < window.y + window.height; py++) {
    const under = py > window.y + shape.height;
    if (!under && py >= window.y + Math.max(1, shape.height - 24)) continue;
    for (let px = window.x; px < window.x + window.width; px++) {
      if ((under || beside(px)) && value([px, py]) < value(darkest)) darkest = [px, py];
    }
  }
  return darkest;
}

/**
 * What is wrong with the island's window in a picture: pixels along its left, right and bottom edges that are not
 * the desktop (a shadow or glow cut there, or something stale), its top corners beside the shape not the desktop,
 * and, when the shape's size is known (not in the middle of a morph), the shape's own middle not black, its
 * bottom corners drawn square or a pixel beside or under it darker than its shadow can be.
 */
function islandFaults(shot: Shot, window: Box, shape?: { width: number; height: number }): string[] {
  const faults: string[] = [];
  const edge: Array<[number, number]> = [];
  for (let py = window.y; py < window.y + window.height; py += 2) edge.push([window.x, py], [window.x + window.width - 1, py]);
  for (let px = window.x; px < window.x + window.width; px += 2) edge.push([px, window.y + window.height - 1]);
  const cut = edge.filter(([px, py]) => !shot.isDesktop(px, py));
  if (cut.length > 0)
    faults.push(`${cut.length} pixels on the window's edge are drawn, first at ${cut[0]}: ${shot.pixel(...cut[0]!)}`);
  for (const [px, py] of [
    [window.x + 2, window.y + 1],
    [window.x + window.width - 3, window.y + 1],
  ] as const) {
    if (!shot.isDesktop(px, py)) faults.push(`the top corner at ${px},${py} beside the shape is ${shot.pixel(px, py)}`);
  }
  if (!shape) return faults;
  const left = window.x + (window.width - shape.width) / 2;
  const middle: [number, number] = [Math.round(left + shape.width / 2), window.y + Math.min(shape.height - 4, 20)];
  if (!isBlack(shot.pixel(...middle))) faults.push(`the shape's middle at ${middle} is ${shot.pixel(...middle)}`);
  for (const px of [Math.round(left) + 1, Math.round(left + shape.width) - 2]) {
    const corner: [number, number] = [px, window.y + shape.height - 2];
    if (isBlack(shot.pixel(...corner))) faults.push(`the shape's bottom corner at ${corner} is square`);
  }
  const darkest = darkestAround(shot, window, shape);
  if (Math.max(...shot.pixel(...darkest)) < SHADOW_FLOOR)
    faults.push(`the shadow at ${darkest} beside or under the shape is ${shot.pixel(...darkest)}`);
  return faults;
}

let harness: HarnessServer;
let driver: Driver<HarnessApi>;
let running: Program;

const run = <A, R>(fn: (h: HarnessApi, arg: A) => R | Promise<R>, arg?: A) => driver.run(running, fn, arg);
const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

beforeAll(async () => {
  mkdirSync(shots, { recursive: true });
  progress("building the harness page");
  [harness, driver] = await Promise.all([startHarnessServer(), Driver.start<HarnessApi>()]);
  progress("starting the program over it");
  mkdirSync(appData, { recursive: true });
  writeFileSync(join(appData, "messenger-style"), "tray");
  writeFileSync(join(appData, "window-place"), JSON.stringify({ x: 40, y: 40, ...WINDOW, maximized: false }));
  running = new Program(program, {
    ...process.env,
    KS_DESKTOP_URL: `${harness.url}?drive=${encodeURIComponent(driver.url)}`,
    KS_DEBUG: "1",
  });
  await running.line("[ui] [drive] ready");
  progress("the harness is ready in the program");
});

afterAll(async () => {
  await running?.end("SIGKILL");
  await driver?.close();
  await harness?.close();
});

describe("in the messenger window", () => {
  it.each(SCENES.map((scene) => scene.name))("%s is laid out cleanly", async (name) => {
    await run((h, scene) => h.play(scene), name);
    const shown = programWindow();
    expect(shown, "the messenger window is shown").not.toBeNull();
    const { box } = shown!;
    execFileSync(
      "import",
      ["-window", "root", "-crop", `${box.width}x${box.height}+${box.x}+${box.y}`, join(shots, `${fileName(name)}.png`)],
      { timeout: TOOL_MS },
    );
    expect(await run((h) => h.layoutFaults(document.body))).toEqual([]);
  });
});

function fileName(scene: string): string {
  return scene
    .replace(/[^a-z0-9]+/gi, "-")
    .replace(/^-|-$/g, "")
    .toLowerCase();
}

type Rgb = [number, number, number];

/**
 * The island's window now, with a picture of the screen: the page's own window (its viewport, where the page
 * draws), which lies at the top centre of the program's window, and the program's window, which keeps the
 * island's extent whatever the page's size. Both are looked up first, as the picture shows them.
 */
async function islandShot(name: string, save = true): Promise<{ shot: Shot; window: Box; program: Box }> {
  const shown = programWindow();
  if (!shown) throw new Error(`${name}: the island's window is not shown`);
  const inner = await run(() => ({ width: innerWidth, height: innerHeight }));
  const shot = new Shot(name);
  if (save) shot.save();
  return { shot, window: islandIn(shown.box, inner), program: shown.box };
}

/** What is wrong with the program's window around the island: any size or place but the island's extent. */
function extentFaults(program: Box): string[] {
  const extent = islandExtent(screen());
  return JSON.stringify(program) === JSON.stringify(extent)
    ? []
    : [`the program's window is ${JSON.stringify(program)}, not the island's extent ${JSON.stringify(extent)}`];
}

/** The window's size that a shape of this size asks for (not a sheet). */
function windowFor(shape: { width: number; height: number }): { width: number; height: number } {
  const { width, height } = islandWindow({ ...shape, radius: 0, sheet: false });
  return { width, height };
}

/** Pictures taken one after another for a while, as fast as they come, each checked as it is. */
async function burst(name: string, ms: number, shape?: { width: number; height: number }): Promise<string[]> {
  const taken: Array<{ shot: Shot; window: Box; program: Box }> = [];
  const end = Date.now() + ms;
  for (let i = 0; Date.now() < end; i++) {
    taken.push(await islandShot(`${name}-${i}`, false));
    await pause(0);
  }
  return taken.flatMap(({ shot, window, program }) => {
    shot.save();
    return [...extentFaults(program), ...islandFaults(shot, window, shape)].map((fault) => `${shot.name}: ${fault}`);
  });
}

/** The glow's colour just under the notch's middle, where its halo is strongest. */
function underNotch(shot: Shot, window: Box): Rgb {
  return shot.pixel(Math.round(window.x + window.width / 2), window.y + 37 + 1);
}

/**
 * What is wrong with a halo's pixel: the glow's colour laid once over the desktop has one strength in every
 * channel (a glow drawn over the last one's leftovers mixes two colours), and enough of it to be seen.
 */
function haloFault(seen: Rgb, glow: Rgb, desktop: Rgb): string | null {
  const apart = (i: number) => Math.abs(glow[i]! - desktop[i]!);
  // Read where glow and desktop differ most, the most exact channel.
  const exact = [0, 1, 2].reduce((best, i) => (apart(i) > apart(best) ? i : best));
  const strength = (seen[exact]! - desktop[exact]!) / (glow[exact]! - desktop[exact]!);
  if (strength < 0.02) return `the halo ${seen} is too faint`;
  const expected = desktop.map((value, i) => Math.round(value + strength * (glow[i]! - value)));
  if (seen.some((value, i) => Math.abs(value - expected[i]!) > 4))
    return `the halo ${seen} is not the glow's colour over the desktop, ${expected}`;
  return null;
}

/**
 * The shape's size as the page lays it out now, once the page has drawn two more frames: on a busy machine the
 * screen may show a frame from long before.
 */
function shapeNow(): Promise<{ width: number; height: number }> {
  return run(async (h) => {
    await h.frames();
    const box = document.querySelector(".ks-island")!.getBoundingClientRect();
    return { width: Math.round(box.width), height: Math.round(box.height) };
  });
}

/**
 * A picture once the page's window fits the shape as the page lays it out, the same before and after the picture,
 * in the program's window of the island's extent.
 */
async function settledShot(name: string): Promise<{ shot: Shot; window: Box; shape: { width: number; height: number } }> {
  const end = Date.now() + WAIT_MS;
  for (;;) {
    const before = await shapeNow();
    const { shot, window, program } = await islandShot(name, false);
    const after = await shapeNow();
    const size = { width: window.width, height: window.height };
    const fits =
      JSON.stringify(size) === JSON.stringify(windowFor(before)) &&
      JSON.stringify(before) === JSON.stringify(after) &&
      extentFaults(program).length === 0;
    if (fits || Date.now() > end) {
      shot.save();
      expect(extentFaults(program), `${name}: the program's window`).toEqual([]);
      expect({ width: window.width, height: window.height }, `${name}: the window fits the shape`).toEqual(windowFor(after));
      return { shot, window, shape: after };
    }
    await pause(100);
  }
}

/** One grabbed frame of the screen's top centre, where the island's window lies. */
interface Frame {
  ms: number;
  rgb: Buffer;
}

/** The grabbed region: wider than the island's window (560) and taller than its tallest window in these checks. */
const REGION = { width: 640, height: 800 };

const at = ({ rgb }: Frame, px: number, py: number): Rgb => {
  const i = (py * REGION.width + px) * 3;
  return [rgb[i]!, rgb[i + 1]!, rgb[i + 2]!];
};

/**
 * The region at the screen's top centre, grabbed frame after frame while `during` runs and for `ms` in all: a frame
 * that shows for a few milliseconds only is among them (the grabber keeps a frame only when it differs from the
 * one before).
 */
async function grabWhile(ms: number, during: () => Promise<unknown>): Promise<Frame[]> {
  const file = join(shots, `frames-${Date.now()}.rgb`);
  const left = Math.round((screen().width - REGION.width) / 2);
  const args = [String(left), "0", String(REGION.width), String(REGION.height), String(ms), file];
  const grabbing = spawn(frameGrab, args, { stdio: "ignore" });
  const ended = new Promise((resolve) => grabbing.on("exit", resolve));
  await pause(30);
  await during();
  await ended;
  const data = readFileSync(file);
  rmSync(file);
  const size = 4 + REGION.width * REGION.height * 3;
  const frames: Frame[] = [];
  for (let offset = 0; offset + size <= data.length; offset += size) {
    frames.push({ ms: data.readUInt32LE(offset), rgb: data.subarray(offset + 4, offset + size) });
  }
  return frames;
}

/** Saves a frame as a picture, at `scale` of its size. */
function saveFrame(frame: Frame, name: string, scale = 1): void {
  const { width, height } = REGION;
  execFileSync(
    "convert",
    ["-size", `${width}x${height}`, "-depth", "8", "rgb:-", "-resize", `${scale * 100}%`, join(shots, name)],
    {
      input: frame.rgb,
    },
  );
}

/**
 * A sheet of a grabbed sequence (up to 24 frames spread over it, and every frame with a fault), each at half size
 * and labelled with its time; and each frame with a fault whole, on its own.
 */
function saveSequence(name: string, frames: Frame[], faulty: ReadonlySet<number>): void {
  const step = Math.max(1, Math.ceil(frames.length / 24));
  const chosen = frames.filter((frame, i) => i % step === 0 || i === frames.length - 1 || faulty.has(frame.ms));
  const folder = join(shots, `${name}-frames`);
  rmSync(folder, { recursive: true, force: true });
  mkdirSync(folder);
  const files = chosen.map((frame) => {
    const file = `${String(frame.ms).padStart(5, "0")}ms${faulty.has(frame.ms) ? "-fault" : ""}.png`;
    saveFrame(frame, join(`${name}-frames`, file), 0.5);
    return join(folder, file);
  });
  execFileSync("montage", [
    "-label",
    "%t",
    "-geometry",
    "+4+4",
    "-tile",
    "8x",
    "-background",
    "#ddd",
    ...files,
    join(shots, `${name}.png`),
  ]);
  rmSync(folder, { recursive: true, force: true });
  for (const frame of frames.filter(({ ms }) => faulty.has(ms))) saveFrame(frame, `${name}-fault-${frame.ms}ms.png`);
}

const brightest = ([r, g, b]: Rgb) => Math.max(r, g, b);
const within = (a: Rgb, b: Rgb, step: number) => a.every((value, i) => Math.abs(value - b[i]!) <= step);

/** Room beside and under the shape that its shadow and glow may reach; beyond it only the desktop shows. */
const HALO = { side: 60, bottom: 84 };

/** How many rows a light element inside the shape may run along its bottom edge, where the round corners leave no black beside it. */
const EDGE_ROWS = 3;

/**
 * A row under the shape's last black row that still belongs to it: in a morph the growing shape cuts through its
 * content, and where a light element runs along the straight part of its bottom edge the row holds no black. It
 * counts only for a few rows, and only when all it holds lighter than the desktop lies inside the last black row; a
 * window's undrawn rows or a stale picture reach wider.
 */
function edgeAlong(frame: Frame, py: number, lastBlack: [number, number], desktop: Rgb): [number, number] | null {
  let first = -1;
  let last = -1;
  for (let px = 0; px < REGION.width; px++) {
    if (Math.min(...at(frame, px, py)) <= brightest(desktop) + 12) continue;
    if (px <= lastBlack[0] || px >= lastBlack[1]) return null;
    if (first < 0) first = px;
    last = px;
  }
  if (first < 0) return null;
  const blackAbove = (row: number) => {
    for (let px = lastBlack[0]; px <= lastBlack[1]; px++) if (brightest(at(frame, px, row)) <= 12) return true;
    return false;
  };
  for (let back = 1; back <= EDGE_ROWS; back++) if (blackAbove(py - back)) return [first, last];
  return null;
}

/**
 * What is wrong with one frame of the island's window, whatever moment of a morph it shows: the shape must hang
 * from the screen's top edge, centred, between the narrowest and widest shape of the morph, with round bottom
 * corners and a shadow that fades out instead of ending at a window's edge; nothing beside or under it may be
 * lighter than the desktop (a window's background or a page not yet drawn), and beyond its shadow's reach only
 * the desktop shows (no other window's picture).
 */
function islandFrameFaults(frame: Frame, desktop: Rgb, widths: { min: number; max: number }): string[] {
  const { width, height } = REGION;
  const extent = (py: number): [number, number] | null => {
    let first = -1;
    let last = -1;
    for (let px = 0; px < width; px++) {
      if (brightest(at(frame, px, py)) <= 12) {
        if (first < 0) first = px;
        last = px;
      }
    }
    return first < 0 ? null : [first, last];
  };
  const top = extent(1);
  if (!top) return ["no shape"];
  const faults: string[] = [];
  const rows: Array<[number, number]> = [];
  let lastBlack = top;
  for (let py = 1; py < height; py++) {
    const black = extent(py);
    if (black) lastBlack = black;
    const row = black ?? edgeAlong(frame, py, lastBlack, desktop);
    if (!row) break;
    rows.push(row);
  }
  const bottom = rows.length; // the shape's last row
  const span = ([first, last]: [number, number]) => last - first + 1;
  // The top row is the shape's own edge; lower rows may hold content out to its sides.
  if (Math.abs(top[0] + top[1] + 1 - width) > 2) faults.push(`the shape is off centre: ${top[0]}-${top[1]}`);
  if (span(top) < widths.min - 2 || span(top) > widths.max + 2) faults.push(`the shape is ${span(top)} wide`);
  if (bottom >= height - 1) faults.push("the shape reaches the grabbed region's bottom");
  else if (span(rows.at(-1)!) > span(top) - 4) faults.push(`the shape's bottom is cut square at ${bottom} px`);
  // Under the shape's middle its shadow or glow fades out row by row; a cut shows as a step.
  const middle = width / 2;
  for (let py = bottom + 4; py < Math.min(height, bottom + HALO.bottom + 2); py++) {
    const [above, here] = [at(frame, middle, py - 1), at(frame, middle, py)];
    if (!within(above, here, 12)) {
      faults.push(`the shadow under the shape ends in a step at ${py} px: ${above} then ${here}`);
      break;
    }
  }
  const light: Array<[number, number]> = [];
  const stale: Array<[number, number]> = [];
  for (let py = 0; py < height; py += 2) {
    for (let px = 0; px < width; px += 2) {
      if (py <= bottom && px >= top[0] - 2 && px <= top[1] + 2) continue;
      const seen = at(frame, px, py);
      if (Math.min(...seen) > brightest(desktop) + 12) light.push([px, py]);
      const far = py > bottom + HALO.bottom || px < top[0] - HALO.side || px > top[1] + HALO.side;
      if (far && !within(seen, desktop, 4)) stale.push([px, py]);
    }
  }
  if (light.length > 0)
    faults.push(
      `${light.length} pixels beside or under the shape are lighter than the desktop, first at ${light[0]}: ${at(frame, ...light[0]!)}`,
    );
  if (stale.length > 0)
    faults.push(`${stale.length} pixels beyond the shadow are not the desktop, first at ${stale[0]}: ${at(frame, ...stale[0]!)}`);
  return faults;
}

/** Checks every frame with `faultsOf`, saves the sequence and its faulty frames, and gives the faults found. */
function checkFrames(name: string, frames: Frame[], faultsOf: (frame: Frame) => string[]): string[] {
  const found = frames.map((frame) => ({ frame, faults: faultsOf(frame) }));
  const faulty = new Set(found.filter(({ faults }) => faults.length > 0).map(({ frame }) => frame.ms));
  saveSequence(name, frames, faulty);
  tally.frames += frames.length;
  tally.faulty += faulty.size;
  return found.flatMap(({ frame, faults }) => faults.map((fault) => `${name} at ${frame.ms} ms: ${fault}`));
}

/** Frames checked and frames with a fault, over the whole file (written to the log at its end). */
const tally = { grabs: 0, frames: 0, faulty: 0 };

/** A resting island over a store with no friends, whose standings bring no moments of their own. */
const quietRest = () => run((h) => h.mount({ view: "Island" }));

/** Whether a frame shows the bare desktop only: no window drawn in the region. */
function bareDesktop(frame: Frame, desktop: Rgb): boolean {
  for (let py = 0; py < REGION.height; py += 4) {
    for (let px = 0; px < REGION.width; px += 4) if (!within(at(frame, px, py), desktop, 4)) return false;
  }
  return true;
}

/** The rows of the region inside the messenger window's client area (the window's top is at 40, its title bar under 30). */
const CLIENT_TOP = 40 + 30;

/** How many sampled pixels of the messenger window's client area are drawn (neither its black ground nor the desktop). */
function ink(frame: Frame, desktop: Rgb): { drawn: number; desktop: number } {
  const seen = { drawn: 0, desktop: 0 };
  for (let py = CLIENT_TOP; py < REGION.height; py += 2) {
    for (let px = 0; px < REGION.width; px += 2) {
      const pixel = at(frame, px, py);
      if (within(pixel, desktop, 4)) seen.desktop++;
      else if (brightest(pixel) > 40) seen.drawn++;
    }
  }
  return seen;
}

/**
 * Whether a frame shows the messenger window whole: its client area drawn as much as when it has settled (a
 * blank window shows its black ground only) and nowhere the desktop through it.
 */
function messengerWhole(frame: Frame, settled: Frame, desktop: Rgb): boolean {
  const [now, then] = [ink(frame, desktop), ink(settled, desktop)];
  return now.desktop <= then.desktop + 20 && now.drawn >= then.drawn * 0.8;
}

/**
 * Whether all that shows besides the desktop is a box no larger than the tray icon: the tray (trayer here) may
 * show the icon for a frame away from its place while the window's task bar entry changes.
 */
function onlyTrayIcon(frame: Frame, desktop: Rgb): boolean {
  const box = { left: REGION.width, top: REGION.height, right: -1, bottom: -1 };
  for (let py = 0; py < REGION.height; py++) {
    for (let px = 0; px < REGION.width; px++) {
      if (within(at(frame, px, py), desktop, 4)) continue;
      box.left = Math.min(box.left, px);
      box.right = Math.max(box.right, px);
      box.top = Math.min(box.top, py);
      box.bottom = Math.max(box.bottom, py);
    }
  }
  return box.right - box.left < 26 && box.bottom - box.top < 26;
}

/** The colour the page paints itself at once when it hears of a new style, before its new view is mounted. */
const SWITCHING: Rgb = [0x20, 0x30, 0x60];

/** Whether the messenger window's client area shows the page's own picture of a style switch, whole. */
function switchingWhole(frame: Frame): boolean {
  let painted = 0;
  let all = 0;
  for (let py = CLIENT_TOP + 10; py < REGION.height; py += 4) {
    for (let px = 0; px < REGION.width; px += 4, all++) if (within(at(frame, px, py), SWITCHING, 4)) painted++;
  }
  return painted >= all * 0.9;
}

/**
 * What is wrong with a frame of a switch between the messenger window and the island: it shows the messenger
 * window whole, or the bare desktop, or the island whole; the island with another window's picture, a see-through
 * or blank messenger window, or a white box are none of these.
 */
function switchFaults(frame: Frame, messenger: Frame, desktop: Rgb): string[] {
  if (messengerWhole(frame, messenger, desktop) || switchingWhole(frame) || bareDesktop(frame, desktop)) return [];
  if (onlyTrayIcon(frame, desktop)) return [];
  const island = islandFrameFaults(frame, desktop, { min: 200, max: 440 });
  const { drawn, desktop: through } = ink(frame, desktop);
  return island.length === 0
    ? []
    : [
        `neither the messenger window whole (${drawn} pixels drawn, ${through} see-through), nor the desktop, nor the island whole: ${island.join("; ")}`,
      ];
}

/**
 * Switches the style as the page does: asks the shell, and on hearing of the new style mounts the new style's view
 * (the harness's store does not follow the shell). Switching to the messenger window, the page's ground is the
 * switching colour until the view is mounted, so that a frame the page drew is told from a window not drawn yet.
 */
const switchStyle = (style: "notch" | "tray", scene: string) =>
  run(
    async (h, { to, view, colour }) => {
      const shell = (
        window as unknown as {
          ambrelDesktop: { setStyle(s: string): void; onStyle(cb: (s: string) => void): () => void };
        }
      ).ambrelDesktop;
      const painted = document.createElement("style");
      painted.textContent = `html, body, #root, .ks-messenger { background: ${colour} !important; }`;
      await new Promise<void>((resolve) => {
        const off = shell.onStyle((now) => {
          if (now !== to) return;
          off();
          if (to === "tray") document.head.append(painted);
          resolve();
        });
        shell.setStyle(to);
      });
      await (view === "rest" ? h.mount({ view: "Island" }) : h.play(view));
      painted.remove();
    },
    { to: style, view: scene, colour: `rgb(${SWITCHING.join(",")})` },
  );

const setStyle = (style: "notch" | "tray") =>
  run((_, to) => (window as unknown as { ambrelDesktop: { setStyle(s: string): void } }).ambrelDesktop.setStyle(to), style);

/** The bare desktop's colour, read far from any window. */
const desktopColour = (): Rgb => new Shot("desktop").desktop();

describe("the island's window in the notch style", () => {
  it("switching from the messenger window shows nothing stale while the window changes shape", async () => {
    await run((h) => h.play("chat text"));
    const desktop = desktopColour();
    const frames = await grabWhile(1_500, async () => {
      await setStyle("notch");
      await quietRest();
    });
    await running.line("ambrel-desktop: island shown");
    expect(frames.length).toBeGreaterThan(1);
    expect(checkFrames("notch-switch", frames, (frame) => switchFaults(frame, frames[0]!, desktop))).toEqual([]);
    expect(await burst("notch-switch", 300)).toEqual([]);
  });

  it("rests with the window centred at the top, room for the shadow around the shape", async () => {
    const { shot, window, shape } = await settledShot("rest");
    expect(shape).toEqual({ width: 200, height: 37 });
    expect(Math.abs(window.x + window.width / 2 - screen().width / 2)).toBeLessThanOrEqual(1);
    expect(window.y).toBe(0);
    expect(islandFaults(shot, window, shape)).toEqual([]);
  });

  // The race lesson's glows, in its order (the gold before the faint ember), and each one's colour.
  it.each<[string, number, Rgb]>([
    ["burning", 0, [0xff, 0x45, 0x3a]],
    ["first", 1, [0xff, 0xd6, 0x0a]],
    ["ember", 2, [0xff, 0x45, 0x3a]],
    ["waiting", 3, [0x5a, 0xb0, 0xff]],
  ])("rests with the %s glow, its halo whole and of its own colour", async (kind, index, glow) => {
    await quietRest();
    await run((h, i) => h.set({ raceLesson: { kind: "glow", index: i } } as never), index);
    await pause(1_500);
    const { shot, window, shape } = await settledShot(`rest-glow-${kind}`);
    expect(islandFaults(shot, window, shape)).toEqual([]);
    expect(haloFault(underNotch(shot, window), glow, shot.desktop())).toBeNull();
  });

  it.each([
    ["peek", "island peek"],
    ["list", "island list"],
    ["chat", "island chat"],
    ["banner", "island message"],
  ])("the %s is drawn whole, its shadow uncut and its corners round", async (name, scene) => {
    await run((h, n) => h.play(n), scene);
    await pause(MORPH_MS + 300);
    const { shot, window, shape } = await settledShot(name);
    expect(islandFaults(shot, window, shape)).toEqual([]);
  });

  it("in the middle of a morph the window holds the whole shape and shadow, growing and shrinking", async () => {
    await quietRest();
    await settledShot("morph-start");
    const opening = await grabWhile(MORPH_MS + 300, () => run((h) => h.store.openList()));
    await settledShot("morph-list");
    // The window shrinks at the fold's end; the page may take a few hundred milliseconds more to draw at that size.
    const folding = await grabWhile(MORPH_MS + 700, () => run((h) => h.store.collapse()));
    const desktop = desktopColour();
    const widths = { min: 200, max: 400 };
    expect([
      ...checkFrames("morph-opening", opening, (frame) => islandFrameFaults(frame, desktop, widths)),
      ...checkFrames("morph-folding", folding, (frame) => islandFrameFaults(frame, desktop, widths)),
    ]).toEqual([]);
    await run((h) => h.store.openList());
    const growing = await burst("morph-open", MORPH_MS + 200);
    await settledShot("morph-list-again");
    await run((h) => h.store.collapse());
    const shrinking = await burst("morph-fold", MORPH_MS + 200);
    expect([...growing, ...shrinking]).toEqual([]);
  });

  it.each([
    ["at rest", () => quietRest(), 0],
    ["with the list open", () => run((h) => h.play("island list")), MORPH_MS + 300],
  ])(
    "takes the pointer on the shape only %s: beside and under it the pointer reaches what lies beneath",
    async (name, open, ms) => {
      await open();
      await pause(ms);
      const { window, shape } = await settledShot(`pointer-${name.replace(/ /g, "-")}`);
      const left = Math.round(window.x + (window.width - shape.width) / 2);
      const middle = left + Math.round(shape.width / 2);
      // Outside first: the pointer on the shape may open it.
      const points: Array<[string, number, number, boolean]> = [
        ["beside the shape on the left", window.x + 10, window.y + 10, false],
        ["beside the shape on the right", window.x + window.width - 10, window.y + 10, false],
        ["under the shape", middle, window.y + shape.height + 20, false],
        // The program's window reaches further than the page's: there too the pointer reaches what lies beneath.
        ["left of the page's window", window.x - 10, window.y + 10, false],
        ["under the page's window", middle, window.y + window.height + 10, false],
        ["the shape's top left", left + 1, window.y + 1, true],
        ["the shape's middle", middle, window.y + Math.round(shape.height / 2), true],
      ];
      const wrong = points.filter(([, px, py, on]) => pointerOnWindow(px, py) !== on).map(([where]) => where);
      x("xdotool", "mousemove", String(screen().width - 1), String(screen().height - 1));
      expect(wrong, `${name}: where the window takes the pointer wrongly`).toEqual([]);
    },
  );
});

describe("tooltips in the island", () => {
  beforeAll(() => setStyle("notch"));
  const polled = (what: string) => ({ message: what, timeout: WAIT_MS, interval: 100 });

  // The pointer stays where the row was, over the window in both shapes: only the view's change tells the tooltip.
  it("a friend row's tooltip goes with the list as the island turns to the friend's chat", async () => {
    await run((h) => h.play("island list"));
    const { window } = await settledShot("tooltip-list");
    const row = await run(() => {
      const friend = document.querySelector<HTMLElement>("[data-friend]")!;
      const box = friend.querySelector(".ks-fit")!.getBoundingClientRect();
      return { id: friend.dataset.friend!, x: Math.round(box.left + 12), y: Math.round(box.top + box.height / 2) };
    });
    x("xdotool", "mousemove", "--sync", String(window.x + row.x), String(window.y + row.y));
    x("xdotool", "mousemove_relative", "--sync", "1", "0");
    await expect.poll(tooltipShown, polled("the row's tooltip shows")).toBe(true);
    await islandShot("tooltip-shown");
    await run((h, id) => h.store.openChat(id), row.id);
    await settledShot("tooltip-chat");
    await expect.poll(tooltipShown, polled("the row's tooltip goes with the list")).toBe(false);
    await islandShot("tooltip-gone");
    pointerAway();
  });
});

/**
 * Holds the page's frames back, as a busy machine does: every frame keeps the page's thread busy for up to `ms`
 * (a random while), so that the page draws a new size long after the window took it. 0 lets the frames go.
 */
const holdFrames = (ms: number) =>
  run((_, most) => {
    const page = window as unknown as { heldFrames?: number };
    const holding = (page.heldFrames ?? 0) > 0;
    page.heldFrames = most;
    if (holding || most === 0) return;
    const hold = () => {
      if (!page.heldFrames) return;
      const end = performance.now() + Math.random() * page.heldFrames;
      while (performance.now() < end);
      requestAnimationFrame(hold);
    };
    requestAnimationFrame(hold);
  }, ms);

/** How long a frame may be held back; with the machine's own load the page then takes 0.2 to 4 s to draw a new size. */
const HELD_MS = 80;
/** How long a transition with the frames held back is grabbed beyond its own time: until the page has drawn its end. */
const HELD_GRAB_MS = 3_000;
/** Each transition is grabbed this many times with the frames held back. */
const ROUNDS = 5;
/** The pointer far from the island. */
const pointerAway = () => x("xdotool", "mousemove", String(screen().width - 1), String(screen().height - 1));

interface Transition {
  kind: string;
  /** Brings the island to where the transition starts. */
  start: () => Promise<unknown>;
  act: () => Promise<unknown>;
  /** The narrowest and widest shape on the way. */
  widths: { min: number; max: number };
  /** How long to grab, from the start of `act`. */
  ms: number;
}

const TRANSITIONS: Transition[] = [
  {
    kind: "grow rest to list",
    start: quietRest,
    act: () => run((h) => h.store.openList()),
    widths: { min: 200, max: 400 },
    ms: MORPH_MS,
  },
  {
    kind: "grow list to chat",
    start: () => run((h) => h.play("island list")),
    act: () => run((h) => h.store.openChat("ann")),
    widths: { min: 400, max: 420 },
    ms: MORPH_MS,
  },
  {
    kind: "shrink chat to list",
    start: () => run((h) => h.play("island chat")),
    act: () => run(() => void document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }))),
    widths: { min: 400, max: 420 },
    ms: MORPH_MS,
  },
  {
    kind: "fold list to rest on pointer leave",
    // Without friends: the rest it folds to brings no moments.
    start: async () => {
      await quietRest();
      await run((h) => h.store.openList());
    },
    act: async () => {
      const box = programWindow()!.box;
      x("xdotool", "mousemove", "--sync", String(box.x + box.width / 2), String(box.y + 60));
      await pause(1_000);
      pointerAway();
    },
    widths: { min: 200, max: 400 },
    ms: 1_000 + 700 + MORPH_MS,
  },
  {
    kind: "banner rest to message",
    // One friend with no score: no standings, no moment of their own.
    start: async () => {
      await quietRest();
      await run((h) => h.h.live.hello({ friends: [h.fixtures.friendLive("ann", { displayName: "Ann Lee" })] }));
    },
    act: () =>
      run((h, room) => {
        const list = [
          {
            id: "b9",
            own: false,
            pending: false,
            failed: false,
            kind: "text" as const,
            text: "the numbers look better",
            ts: Date.now(),
          },
        ];
        h.h.chat.events.messages(room, list);
        h.h.chat.events.incoming(room, list[0]!);
        h.store.engageBanner();
      }, "!room-ann"),
    widths: { min: 200, max: 440 },
    ms: MORPH_MS,
  },
];

describe("the island's window with the page's frames held back, as on a busy machine", () => {
  beforeAll(() => setStyle("notch"));
  afterAll(() => {
    console.log(`[frames] ${tally.grabs} sequences grabbed, ${tally.frames} frames checked, ${tally.faulty} with a fault`);
  });

  for (const t of TRANSITIONS)
    it(`${t.kind}: every frame is one picture whole`, async () => {
      const kind = t.kind;
      const faults: string[] = [];
      for (let round = 1; round <= ROUNDS; round++) {
        pointerAway();
        await t.start();
        await settledShot(`held-${fileName(kind)}-start`);
        const desktop = desktopColour();
        await holdFrames(HELD_MS);
        const frames = await grabWhile(t.ms + HELD_GRAB_MS, t.act);
        await holdFrames(0);
        tally.grabs++;
        faults.push(
          ...checkFrames(`held-${fileName(kind)}-${round}`, frames, (frame) => islandFrameFaults(frame, desktop, t.widths)),
        );
      }
      expect(faults).toEqual([]);
    });

  it("switching the style either way shows one window's picture whole at every frame", async () => {
    const faults: string[] = [];
    for (let round = 1; round <= ROUNDS; round++) {
      await quietRest();
      await settledShot("held-style-start");
      const desktop = desktopColour();
      await holdFrames(HELD_MS);
      const toMessenger = await grabWhile(MORPH_MS + HELD_GRAB_MS, () => switchStyle("tray", "chat text"));
      await holdFrames(0);
      await pause(500);
      const messenger = await grabWhile(200, () => pause(0));
      await holdFrames(HELD_MS);
      const toIsland = await grabWhile(MORPH_MS + HELD_GRAB_MS, () => switchStyle("notch", "rest"));
      await holdFrames(0);
      tally.grabs += 2;
      const settled = messenger.at(-1)!;
      // Once the page's own picture shows in the messenger window, every later frame is the page's (mounting the
      // messenger view draws it in steps): none may let the desktop through.
      let drawnByPage = false;
      const toMessengerFaults = (frame: Frame): string[] => {
        drawnByPage ||= switchingWhole(frame) || messengerWhole(frame, settled, desktop);
        if (!drawnByPage) return switchFaults(frame, settled, desktop);
        const [now, then] = [ink(frame, desktop), ink(settled, desktop)];
        return now.desktop <= then.desktop + 20 ? [] : [`the messenger window lets the desktop through (${now.desktop} pixels)`];
      };
      faults.push(
        ...checkFrames(`held-to-taskbar-${round}`, toMessenger, toMessengerFaults),
        ...checkFrames(`held-to-notch-${round}`, toIsland, (frame) => switchFaults(frame, settled, desktop)),
      );
    }
    expect(faults).toEqual([]);
  });
});
