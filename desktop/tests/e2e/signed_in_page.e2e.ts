// The program's own page, signed in through the development sign-in, as a new user meets it in both styles: the
// island, then the messenger window at its first size and resized larger and smaller, then the island again. Each
// screen gets the views' layout check (web/e2e/harness/layoutCheck.ts, run in the page by the script of
// page_steps.ts, its outcome back through the page's log), the messenger window also the fill check (the page, the
// messenger and the composer's foot reach the window's inner edges), and a picture in AMBREL_E2E_SHOTS's
// "program" folder. A friend with a real chat sends the messages.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { build } from "esbuild";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { Api } from "../../../web/src/api";
import { LazyChat } from "../../../web/src/app";
import { AskerStore, RecoveryKeyStore } from "../../../web/src/cryptoStore";
import { LiveChannel } from "../../../web/src/live";
import { memoryKV, SessionStore } from "../../../web/src/session";
import { AppStore } from "../../../web/src/store";
import { startStandIns, until, type StandIns } from "../../../web/src/test/standIns";
import { Driver } from "./driver";
import type { Steps, Target } from "./page_steps";
import { Program, WAIT_MS } from "./program";
import { programWindow, TOOL_MS, x, type Box } from "./windows";

const program = process.env.AMBREL_DESKTOP ?? "";
const shots = join(process.env.AMBREL_E2E_SHOTS ?? "", "program");
const appData = join(process.env.XDG_DATA_HOME ?? "", "ai.kestrune.desktop");
/** The messenger window's first inner size (the default one), then one larger and one under the two-pane width. */
const SIZES = [
  { name: "first", width: 960, height: 680 },
  { name: "larger", width: 1280, height: 860 },
  { name: "smaller", width: 640, height: 520 },
];
const BOB_SAYS = Array.from({ length: 14 }, (_, i) => `Message ${i + 1} from Bob: the build is ${i % 2 ? "green" : "red"}`);

let standIns: StandIns;
let driver: Driver<never>;
let running: Program;
let bob: AppStore;
let annId = "";
let annInvite = "";
let home = "";

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** One of the page's steps, carried out in the program's page. */
function step<K extends keyof Steps>(op: K, ...arg: Parameters<Steps[K]>): Promise<Awaited<ReturnType<Steps[K]>>> {
  return driver.step(running, { op, arg: arg[0] });
}

/** Takes the step until `ready` holds for what it gave; a failure names what it waited for and what it saw last. */
async function waitFor<K extends keyof Steps>(
  what: string,
  ready: (seen: Awaited<ReturnType<Steps[K]>>) => boolean,
  op: K,
  ...arg: Parameters<Steps[K]>
): Promise<Awaited<ReturnType<Steps[K]>>> {
  const end = Date.now() + WAIT_MS;
  for (;;) {
    const seen = await step(op, ...arg);
    if (ready(seen)) return seen;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}; saw last: ${JSON.stringify(seen)}`);
    await pause(100);
  }
}

const shown = (target: Target) => waitFor(`${target.selector} «${target.text ?? ""}»`, (seen) => seen, "shows", target);
const click = (target: Target) => waitFor(`${target.selector} «${target.text ?? ""}» to click`, (seen) => seen, "click", target);

/** The program's window as the compositor shows it now: its box and its pixels, RGB. */
function grab(): { box: Box; rgb: Buffer } {
  const shown = programWindow();
  if (!shown) throw new Error("the program's window is not shown");
  const { box } = shown;
  const crop = `${box.width}x${box.height}+${box.x}+${box.y}`;
  return {
    box,
    rgb: execFileSync("import", ["-window", "root", "-crop", crop, "-depth", "8", "rgb:-"], {
      maxBuffer: 64 << 20,
      timeout: TOOL_MS,
    }),
  };
}

/** How many pixels two pictures of the same box differ in. */
function changed(a: Buffer, b: Buffer): number {
  let n = 0;
  for (let at = 0; at < a.length; at += 3) if (a[at] !== b[at] || a[at + 1] !== b[at + 1] || a[at + 2] !== b[at + 2]) n++;
  return n;
}

/**
 * The program's window photographed once the screen shows the page at rest: two pictures a moment apart alike but
 * for a blinking caret (the window may show an older frame for a while after the page has drawn a new one).
 */
async function picture(name: string): Promise<void> {
  const end = Date.now() + WAIT_MS;
  let last = grab();
  for (;;) {
    await pause(250);
    const now = grab();
    const same = JSON.stringify(now.box) === JSON.stringify(last.box) && changed(now.rgb, last.rgb) < 200;
    last = now;
    if (same) break;
    if (Date.now() > end) throw new Error(`${name}: the window's picture did not come to rest`);
  }
  const { width, height } = last.box;
  execFileSync("convert", ["-size", `${width}x${height}`, "-depth", "8", "rgb:-", join(shots, `${name}.png`)], {
    input: last.rgb,
  });
}

/** The screen at rest, photographed, with what the layout check finds wrong in it. */
async function checked(name: string): Promise<string[]> {
  await step("atRest");
  await picture(name);
  return step("layoutFaults");
}

/** Gives the messenger window this inner size and waits until the page is laid out at it. */
async function resize(size: { width: number; height: number }): Promise<void> {
  const shown = programWindow();
  if (!shown) throw new Error("the messenger window is not shown");
  x("xdotool", "windowsize", "--sync", shown.id, String(size.width), String(size.height));
  const wanted = JSON.stringify([size.width, size.height]);
  await waitFor(`the page at ${size.width} x ${size.height}`, (seen) => JSON.stringify(seen) === wanted, "size");
}

/**
 * What keeps the messenger window from filling its window: the document's root, the body, the page's container
 * and the messenger not spanning the window's inner size, and in a chat the composer's foot above the window's foot.
 */
async function fillFaults(): Promise<string[]> {
  const window = programWindow()!.box;
  const seen = await step("fill");
  const faults: string[] = [];
  if (seen.inner[0] !== window.width || seen.inner[1] !== window.height)
    faults.push(`the page is ${seen.inner.join(" x ")} in a window of ${window.width} x ${window.height}`);
  const whole = JSON.stringify([0, 0, window.width, window.height]);
  for (const [name, box] of Object.entries(seen.boxes)) {
    if (JSON.stringify(box) !== whole) faults.push(`${name} is ${JSON.stringify(box)}, not the window's ${whole}`);
  }
  if (seen.composerFoot !== null && Math.abs(seen.composerFoot - window.height) > 1)
    faults.push(`the composer's foot is at ${seen.composerFoot}, the window's at ${window.height}`);
  return faults;
}

/** The page's steps as one script for the program, asking this runner for them. */
async function pageScript(runner: string): Promise<string> {
  const bundled = await build({
    entryPoints: [new URL("./page_steps.ts", import.meta.url).pathname],
    bundle: true,
    format: "iife",
    target: "es2022",
    define: { RUNNER: JSON.stringify(runner) },
    write: false,
  });
  return bundled.outputFiles[0]!.text;
}

beforeAll(async () => {
  mkdirSync(shots, { recursive: true });
  standIns = await startStandIns("signed-in-page-registration-token", { webOrigins: ["app://localhost"] });
  // Ann exists before her program signs her in with the same handle, so that her friend has her invite.
  const signIn = await fetch(`${standIns.ksd.url}/v1/auth/dev`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ handle: "ann", displayName: "Ann", deviceId: "KSPAGEANN1", deviceName: "test" }),
  });
  const ann = (await signIn.json()) as { user: { id: string; inviteUrl: string } };
  [annId, annInvite] = [ann.user.id, ann.user.inviteUrl];

  mkdirSync(appData, { recursive: true });
  writeFileSync(join(appData, "messenger-style"), "notch");
  driver = await Driver.start<never>();
  home = mkdtempSync(join(tmpdir(), "ambrel-page-home-"));
  const script = join(home, "page-steps.js");
  writeFileSync(script, await pageScript(driver.url));
  running = new Program(program, {
    ...process.env,
    KS_SERVER_URL: standIns.ksd.url,
    KS_DESKTOP_DEV_HANDLE: "ann",
    KS_TRACK_HOME: home,
    KS_DEBUG: "1",
    KS_DESKTOP_SCRIPT: script,
  });
  await running.line("[ui] [drive] ready");
});

afterAll(async () => {
  await running?.end("SIGKILL");
  await driver?.close();
  bob?.dispose();
  await standIns?.close();
  if (home) rmSync(home, { recursive: true, force: true });
});

/** Bob, in a browser of his own with the real chat: Ann's friend, with messages sent to her. */
async function bobWrites(): Promise<void> {
  const kv = memoryKV();
  bob = new AppStore({
    api: new Api(standIns.ksd.url),
    sessions: new SessionStore(kv),
    layout: "messenger",
    desktopPointer: false,
    makeLive: (client, { reporter }) => new LiveChannel({ baseUrl: client.baseUrl, ticket: () => client.liveTicket(), reporter }),
    makeChat: (events) => new LazyChat(events, { recoveryKeys: new RecoveryKeyStore(kv) }),
    askers: new AskerStore(kv),
  });
  bob.launch();
  await bob.devSignIn("bob", "Bob Ray");
  await until(bob, (s) => s.live === "connected" && s.chatReady && s.e2ee.kind !== "checking", "Bob is connected", WAIT_MS);
  await bob.acceptPasted(annInvite);
  await until(bob, (s) => !!s.friends[annId]?.roomId, "Bob's room with Ann", WAIT_MS);
  for (const text of BOB_SAYS) await bob.send(text, annId);
}

/**
 * The list, then a chat with Bob's messages, settings and the leaderboard, each opened from the list as a person
 * does and left with Escape: each checked and photographed, and in the messenger window checked to fill it.
 */
async function screensFromTheList(surface: string, prefix: string, fills: boolean): Promise<void> {
  const inMode = (wanted: string) => waitFor(`${surface} in mode ${wanted}`, (seen) => seen === wanted, "mode", surface);
  const screens: Array<[string, () => Promise<unknown>, string]> = [
    ["list", async () => {}, "list"],
    ["chat", () => click({ selector: `${surface} .ks-row`, text: "Bob" }), "chat"],
    ["settings", () => click({ selector: `${surface} button[aria-label='Settings']` }), "settings"],
    ["leaderboard", () => click({ selector: `${surface} button[aria-label='Leaderboard']` }), "board"],
  ];
  for (const [name, open, wanted] of screens) {
    await open();
    await inMode(wanted);
    if (name === "chat") await shown({ selector: ".ks-bubble", text: BOB_SAYS.at(-1)! });
    expect({ screen: name, faults: await checked(`${prefix}-${name}`) }).toEqual({ screen: name, faults: [] });
    if (fills) expect({ screen: name, fill: await fillFaults() }).toEqual({ screen: name, fill: [] });
    if (name === "list") continue;
    await step("escape");
    await inMode("list");
  }
}

describe("the program's own page, signed in", () => {
  it("in the notch style the island asks to save the new recovery key, laid out cleanly", async () => {
    await running.line("ambrel-desktop: island shown");
    await shown({ selector: ".ks-island", text: "Save your recovery key" });
    expect(await checked("notch-recovery-key")).toEqual([]);
    // Ann's page has its keys now: what Bob sends is encrypted for it too.
    await bobWrites();
  });

  it("in the tray style the messenger window fills its window at every size, the key card laid out cleanly", async () => {
    await step("setStyle", "tray");
    await running.line("ambrel-desktop: window open");
    for (const size of SIZES) {
      await resize(size);
      await shown({ selector: ".ks-messenger", text: "Save your recovery key" });
      expect({ size: size.name, faults: await checked(`tray-${size.name}-recovery-key`) }).toEqual({
        size: size.name,
        faults: [],
      });
      expect({ size: size.name, faults: await fillFaults() }).toEqual({ size: size.name, faults: [] });
    }
    await click({ selector: "button", text: "I've saved it" });
  });

  it.each(SIZES)(
    "in the tray style at the $name size the list, a chat, settings and the leaderboard fill the window cleanly",
    async (size) => {
      await resize(size);
      await screensFromTheList(".ks-messenger", `tray-${size.name}`, true);
    },
  );

  it("in the notch style the island's list, chat, settings and leaderboard are laid out cleanly", async () => {
    await step("setStyle", "notch");
    const island = ".ks-root[data-mode]:not(.ks-messenger)";
    // The island keeps the list that the messenger window showed, or rests, and its button opens the list then.
    const first = await waitFor("the island", (seen) => seen === "list" || seen === "rest", "mode", island);
    if (first === "rest") await click({ selector: "button[aria-label^='Open Ambrel']" });
    await screensFromTheList(island, "notch", false);
  });
});
