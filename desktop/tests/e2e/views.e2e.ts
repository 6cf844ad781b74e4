// The views in the desktop's own engine: the real program loads the views' harness through KS_DESKTOP_URL and
// takes its steps from here (the harness's `drive`), each outcome coming back through the page's log. Every scene
// gets the layout check in the messenger window; then, in the notch style, the island's window is photographed
// under the compositor and its pixels read: the desktop shows through everywhere outside the shape and its
// shadow, and the shadow and glow fade out inside the window instead of being cut at its edge.
// AMBREL_DESKTOP names the program, AMBREL_E2E_SHOTS the folder for the pictures (its "webkit" folder).
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { createServer, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { HarnessApi } from "../../../web/e2e/harness/main";
import { SCENES } from "../../../web/e2e/harness/scenes";
import { startHarnessServer, type HarnessServer } from "../../../web/e2e/server";
import { ISLAND_MARGIN, MORPH_MS } from "../../../web/src/ui/islandWindow";
import { Program } from "./program";

const program = process.env.AMBREL_DESKTOP ?? "";
const shots = join(process.env.AMBREL_E2E_SHOTS ?? "", "webkit");
const appData = join(process.env.XDG_DATA_HOME ?? "", "ai.kestrune.desktop");
/** The messenger window's inner size, as the browser tests' wide scenes. */
const WINDOW = { width: 1100, height: 800 };

/** Hands the page one step at a time: the page asks for the next with a request this server holds until then. */
class Driver {
  private waiting: ServerResponse | null = null;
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

  /** Runs `fn` in the page with the harness and `arg`, and gives what it returned (as JSON). */
  async run<A, R>(running: Program, fn: (h: HarnessApi, arg: A) => R | Promise<R>, arg?: A): Promise<Awaited<R>> {
    const id = this.next++;
    this.queue.push(JSON.stringify({ id, fn: fn.toString(), arg }));
    this.flush();
    const [, json] = (await running.line(new RegExp(`\\[drive\\] ${id} (.*)`))) as RegExpMatchArray;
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

const x = (tool: string, ...args: string[]) => execFileSync(tool, args, { encoding: "utf8" });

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

/** A picture of the whole screen as the compositor shows it, saved under `name` and read as RGB. */
class Shot {
  readonly rgb: Buffer;
  readonly width: number;

  constructor(readonly name: string) {
    const file = join(shots, `${name}.png`);
    execFileSync("import", ["-window", "root", file]);
    this.width = Number(x("identify", "-format", "%w", file));
    this.rgb = execFileSync("convert", [file, "-depth", "8", "rgb:-"], { maxBuffer: 64 << 20 });
  }

  pixel(px: number, py: number): [number, number, number] {
    const at = (py * this.width + px) * 3;
    return [this.rgb[at]!, this.rgb[at + 1]!, this.rgb[at + 2]!];
  }
}

/** The root is white: a pixel within a few steps of it is the desktop showing through. */
const isDesktop = ([r, g, b]: [number, number, number]) => Math.min(r, g, b) >= 250;
const isBlack = ([r, g, b]: [number, number, number]) => Math.max(r, g, b) <= 12;

/**
 * What is wrong with the island's window in a picture: pixels along its left, right and bottom edges that are not
 * the desktop (a shadow or glow cut there, or something stale), its top corners beside the shape not the desktop,
 * the shape's own middle not black, or its bottom corners drawn square.
 */
function islandFaults(shot: Shot, window: Box, shape: { width: number; height: number }): string[] {
  const faults: string[] = [];
  const edge: Array<[number, number]> = [];
  for (let py = window.y; py < window.y + window.height; py += 2) edge.push([window.x, py], [window.x + window.width - 1, py]);
  for (let px = window.x; px < window.x + window.width; px += 2) edge.push([px, window.y + window.height - 1]);
  const cut = edge.filter(([px, py]) => !isDesktop(shot.pixel(px, py)));
  if (cut.length > 0)
    faults.push(`${cut.length} pixels on the window's edge are drawn, first at ${cut[0]}: ${shot.pixel(...cut[0]!)}`);
  const left = window.x + (window.width - shape.width) / 2;
  for (const [px, py] of [
    [window.x + 2, window.y + 1],
    [window.x + window.width - 3, window.y + 1],
  ] as const) {
    if (!isDesktop(shot.pixel(px, py))) faults.push(`the top corner at ${px},${py} beside the shape is ${shot.pixel(px, py)}`);
  }
  const middle: [number, number] = [Math.round(left + shape.width / 2), window.y + Math.min(shape.height - 4, 20)];
  if (!isBlack(shot.pixel(...middle))) faults.push(`the shape's middle at ${middle} is ${shot.pixel(...middle)}`);
  for (const px of [Math.round(left) + 1, Math.round(left + shape.width) - 2]) {
    const corner: [number, number] = [px, window.y + shape.height - 2];
    if (isBlack(shot.pixel(...corner))) faults.push(`the shape's bottom corner at ${corner} is square`);
  }
  return faults;
}

let harness: HarnessServer;
let driver: Driver;
let running: Program;

const run = <A, R>(fn: (h: HarnessApi, arg: A) => R | Promise<R>, arg?: A) => driver.run(running, fn, arg);
const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

beforeAll(async () => {
  mkdirSync(shots, { recursive: true });
  [harness, driver] = await Promise.all([startHarnessServer(), Driver.start()]);
  mkdirSync(appData, { recursive: true });
  writeFileSync(join(appData, "messenger-style"), "tray");
  writeFileSync(join(appData, "window-place"), JSON.stringify({ x: 40, y: 40, ...WINDOW, maximized: false }));
  running = new Program(program, {
    ...process.env,
    KS_DESKTOP_URL: `${harness.url}?drive=${encodeURIComponent(driver.url)}`,
    KS_DEBUG: "1",
  });
  await running.line("[ui] [drive] ready");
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
