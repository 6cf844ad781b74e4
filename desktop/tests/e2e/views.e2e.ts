// The views in the desktop's own engine: the real program loads the views' harness through KS_DESKTOP_URL and
// takes its steps from here (the harness's `drive`), each outcome coming back through the page's log. Every scene
// gets the layout check in the messenger window; then, in the notch style, the island's window is photographed
// under the compositor and its pixels read: the desktop shows through everywhere outside the shape and its
// shadow, and the shadow and glow fade out inside the window instead of being cut at its edge.
// AMBREL_DESKTOP names the program, AMBREL_E2E_SHOTS the folder for the pictures (its "webkit" folder).
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { HarnessApi } from "../../../web/e2e/harness/main";
import { SCENES } from "../../../web/e2e/harness/scenes";
import { startHarnessServer, type HarnessServer } from "../../../web/e2e/server";
import { islandWindow, MORPH_MS } from "../../../web/src/ui/islandWindow";
import { Program, progress, WAIT_MS } from "./program";

const program = process.env.AMBREL_DESKTOP ?? "";
const frameGrab = process.env.AMBREL_FRAME_GRAB ?? "";
const shots = join(process.env.AMBREL_E2E_SHOTS ?? "", "webkit");
const appData = join(process.env.XDG_DATA_HOME ?? "", "ai.kestrune.desktop");
/** The messenger window's inner size, as the browser tests' wide scenes. */
const WINDOW = { width: 1100, height: 800 };

/** Hands the page one step at a time: the page asks for the next with a request this server holds until then. */
class Driver {
  private waiting: ServerResponse | null = null;
  private stuck: string | null = null;
  private readonly queue: string[] = [];
  private next = 1;

  private constructor(
    private readonly server: Server,
    readonly url: string,
  ) {}

  static async start(): Promise<Driver> {
    let driver: Driver | null = null;
    const server = createServer((request, response) => {
      response.setHeader("Access-Control-Allow-Origin", "*");
      if (request.url !== "/next") return void response.writeHead(404).end();
      driver!.waiting = response;
      driver!.flush();
    });
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    driver = new Driver(server, `http://127.0.0.1:${(server.address() as AddressInfo).port}`);
    return driver;
  }

  /**
   * Runs `fn` in the page with the harness and `arg`, and gives what it returned (as JSON). A step that never
   * answers holds the page: every later one fails at once, naming it, instead of waiting in turn.
   */
  async run<A, R>(running: Program, fn: (h: HarnessApi, arg: A) => R | Promise<R>, arg?: A): Promise<Awaited<R>> {
    if (this.stuck) throw new Error(`the page is still in an earlier step: ${this.stuck}`);
    const id = this.next++;
    this.queue.push(JSON.stringify({ id, fn: fn.toString(), arg }));
    this.flush();
    const answer = running.line(new RegExp(`\\[drive\\] ${id} (.*)`)).catch((error: Error) => {
      this.stuck = `${fn.toString().slice(0, 200)} (${error.message.split("\n")[0]})`;
      throw error;
    });
    const [, json] = (await answer) as RegExpMatchArray;
    const outcome = JSON.parse(json!) as { ok: Awaited<R> } | { error: string };
    if ("error" in outcome) throw new Error(`in the page: ${outcome.error}`);
    return outcome.ok;
  }

  private flush(): void {
    if (!this.waiting || this.queue.length === 0) return;
    this.waiting.writeHead(200, { "Content-Type": "application/json" }).end(this.queue.shift());
    this.waiting = null;
  }

  close(): Promise<void> {
    this.waiting?.destroy();
    this.server.closeAllConnections();
    return new Promise((resolve) => this.server.close(() => resolve()));
  }
}

interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

// A tool of the desktop; one that hangs fails by name instead of blocking the run.
const x = (tool: string, ...args: string[]) => execFileSync(tool, args, { encoding: "utf8", timeout: 30_000 });

/** The program's mapped window (the tray icon's window has the same name, and is far smaller). */
function programWindow(): { id: string; box: Box } | null {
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
    this.rgb = execFileSync("import", ["-window", "root", "-depth", "8", "rgb:-"], { maxBuffer: 64 << 20 });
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
let driver: Driver;
let running: Program;

const run = <A, R>(fn: (h: HarnessApi, arg: A) => R | Promise<R>, arg?: A) => driver.run(running, fn, arg);
const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

beforeAll(async () => {
  mkdirSync(shots, { recursive: true });
  progress("building the harness page");
  [harness, driver] = await Promise.all([startHarnessServer(), Driver.start()]);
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
    execFileSync("import", [
      "-window",
      "root",
      "-crop",
      `${box.width}x${box.height}+${box.x}+${box.y}`,
      join(shots, `${fileName(name)}.png`),
    ]);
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

/** The island's window now, with a picture of the screen; the window is looked up first, as the picture shows it. */
function islandShot(name: string, save = true): { shot: Shot; window: Box } {
  const shown = programWindow();
  if (!shown) throw new Error(`${name}: the island's window is not shown`);
  const shot = new Shot(name);
  if (save) shot.save();
  return { shot, window: shown.box };
}

/** The window's size that a shape of this size asks for (not a sheet). */
function windowFor(shape: { width: number; height: number }): { width: number; height: number } {
  const { width, height } = islandWindow({ ...shape, radius: 0, sheet: false });
  return { width, height };
}

/** Pictures taken one after another for a while, as fast as they come, each checked as it is. */
async function burst(name: string, ms: number, shape?: { width: number; height: number }): Promise<string[]> {
  const taken: Array<{ shot: Shot; window: Box }> = [];
  const end = Date.now() + ms;
  for (let i = 0; Date.now() < end; i++) {
    taken.push(islandShot(`${name}-${i}`, false));
    await pause(0);
  }
  return taken.flatMap(({ shot, window }) => {
    shot.save();
    return islandFaults(shot, window, shape).map((fault) => `${shot.name}: ${fault}`);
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

/** A picture once the window fits the shape as the page lays it out, the same before and after the picture. */
async function settledShot(name: string): Promise<{ shot: Shot; window: Box; shape: { width: number; height: number } }> {
  const end = Date.now() + WAIT_MS;
  for (;;) {
    const before = await shapeNow();
    const { shot, window } = islandShot(name, false);
    const after = await shapeNow();
    const size = { width: window.width, height: window.height };
    const fits = JSON.stringify(size) === JSON.stringify(windowFor(before)) && JSON.stringify(before) === JSON.stringify(after);
    if (fits || Date.now() > end) {
      shot.save();
      expect({ width: window.width, height: window.height }, `${name}: the window fits the shape`).toEqual(windowFor(after));
      return { shot, window, shape: after };
    }
    await pause(100);
  }
}

/** One grabbed frame of a strip across the top of the screen, centred on it. */
interface Frame {
  ms: number;
  rgb: Buffer;
}

const STRIP = { width: 640, height: 8 };

/**
 * The strip at the screen's top centre, grabbed frame after frame while `during` runs and for `ms` in all: a frame
 * that shows for a few milliseconds only is among them.
 */
async function grabWhile(ms: number, during: () => Promise<unknown>): Promise<Frame[]> {
  const file = join(shots, `frames-${Date.now()}.rgb`);
  const left = Math.round((screen().width - STRIP.width) / 2);
  const args = [String(left), "0", String(STRIP.width), String(STRIP.height), String(ms), file];
  const grabbing = spawn(frameGrab, args, { stdio: "ignore" });
  const ended = new Promise((resolve) => grabbing.on("exit", resolve));
  await pause(30);
  await during();
  await ended;
  const data = readFileSync(file);
  rmSync(file);
  const size = 4 + STRIP.width * STRIP.height * 3;
  const frames: Frame[] = [];
  for (let at = 0; at + size <= data.length; at += size) {
    frames.push({ ms: data.readUInt32LE(at), rgb: data.subarray(at + 4, at + size) });
  }
  return frames;
}

/**
 * What is wrong with a frame's top row (the shape's top edge): its black run must be one, centred on the screen
 * (a stale picture drawn where the window was shows it off centre, a stale messenger wider) and between the
 * narrowest and widest shape of the morph.
 */
function topRowFaults(frames: Frame[], widths: { min: number; max: number }): string[] {
  return frames.flatMap(({ ms, rgb }) => {
    const row = 1 * STRIP.width * 3;
    const black: number[] = [];
    for (let px = 0; px < STRIP.width; px++) {
      if (Math.max(rgb[row + px * 3]!, rgb[row + px * 3 + 1]!, rgb[row + px * 3 + 2]!) <= 12) black.push(px);
    }
    if (black.length === 0) return [`${ms} ms: no shape`];
    const [first, last] = [black[0]!, black.at(-1)!];
    const width = last - first + 1;
    const faults: string[] = [];
    if (black.length !== width) faults.push(`${ms} ms: the top row holds more than the shape`);
    if (Math.abs(first + last + 1 - STRIP.width) > 2) faults.push(`${ms} ms: the shape is off centre, ${first}-${last}`);
    if (width < widths.min - 2 || width > widths.max + 2) faults.push(`${ms} ms: the shape is ${width} wide`);
    return faults;
  });
}

/** A resting island over a store with no friends, whose standings bring no moments of their own. */
const quietRest = () => run((h) => h.mount({ view: "Island" }));

describe("the island's window in the notch style", () => {
  it("switching from the messenger window shows nothing stale while the window changes shape", async () => {
    await run((h) => h.play("chat text"));
    const frames = await grabWhile(1_500, async () => {
      await run(() => (window as unknown as { ambrelDesktop: { setStyle(s: string): void } }).ambrelDesktop.setStyle("notch"));
      await quietRest();
    });
    await running.line("ambrel-desktop: island shown");
    expect(frames.length).toBeGreaterThan(20);
    // Until the island shows, the strip may hold nothing at all; from its first frame on, only the notch.
    const shown = frames.findIndex(({ rgb }) => rgb.some((value) => value <= 12));
    expect(topRowFaults(frames.slice(shown), { min: 200, max: 200 })).toEqual([]);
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
    expect([...topRowFaults(opening, { min: 200, max: 400 }), ...topRowFaults(folding, { min: 200, max: 400 })]).toEqual([]);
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
        ["the shape's top left", left + 1, window.y + 1, true],
        ["the shape's middle", middle, window.y + Math.round(shape.height / 2), true],
      ];
      const wrong = points.filter(([, px, py, on]) => pointerOnWindow(px, py) !== on).map(([where]) => where);
      x("xdotool", "mousemove", String(screen().width - 1), String(screen().height - 1));
      expect(wrong, `${name}: where the window takes the pointer wrongly`).toEqual([]);
    },
  );
});
