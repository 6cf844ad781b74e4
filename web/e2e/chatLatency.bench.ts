// A message from one screen to the other: two people in two pages of the built page over the stand-ins, each with
// the other's chat open, with 35 and then 1,000 earlier messages in the chat. For each message: from the Enter key
// to its text in the friend's page (screen to screen), to one's own bubble (local echo), to the Delivered tick, and
// to the send's request leaving the page. Beside it, in the same browser and over the same homeserver, message by
// message in turn with the app's, the engine's floor: two bare pages of the chat engine alone (`bare/`, one Matrix
// client each with the same crypto engine and its IndexedDB store, nothing else), timed the same way; the app's
// figures are printed as ratios of that floor.
// Run: NODE_ENV=production npx tsx web/e2e/chatLatency.bench.ts [--baseline WEB_DIR] [--histories 35,1000]
//   [--trace FILE]
//   --baseline   another checkout's web folder, measured first in the same run to compare
//   --histories  the numbers of earlier messages to measure with
//   --trace      a Chromium trace of the sending app page over the first history's measured messages
//                (open it in the browser's Performance panel)

import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium, type Browser, type Locator, type Page } from "playwright-core";
import { build } from "vite";
import { api, directRoom, type Credentials } from "@ambrel/homeserver/src/testing/api";
import { waitForDeviceKeys } from "@ambrel/homeserver/src/testing/sdk";
import type { Homeserver } from "@ambrel/homeserver";
import { REGISTRATION_TOKEN, startAppServer, type AppServer } from "./appServer";
import { CHROMIUM, CHROMIUM_FLAGS } from "./browser";

const WARM_UP = 5;
const MEASURED = 30;
const DEFAULT_HISTORIES = [35, 1_000];
/** The bar for the app beside the bare pages: p50 and p99 ratios, and the extra time before the request leaves. */
const BAR = { p50: 1.25, p99: 1.5, leavingMs: 10, echoMs: 16 };
/** Sign-in, the first sync and the crypto engine's start take seconds on a loaded machine. */
const LONG = { timeout: 120_000 };

interface Figures {
  screen: number[];
  echo: number[];
  delivered: number[];
  /** From Enter to the send's request leaving the page. */
  leaving: number[];
  /** From the end of the friend's sync that brought the message to its text on their screen. */
  showing: number[];
}

function percentile(values: number[], p: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)]!;
}

const summary = (values: number[]) => `p50 ${percentile(values, 50).toFixed(1)} ms, p99 ${percentile(values, 99).toFixed(1)} ms`;

/**
 * Runs in each page: the wall-clock time of every Enter, and of the first moment the newest bubbles show a
 * watched text (own or the friend's) and a delivered or read tick, seen by a mutation observer on the page.
 */
function recorder(): void {
  type Seen = { enter?: number; echo?: number; theirs?: number; delivered?: number; put?: number; synced?: number };
  performance.setResourceTimingBufferSize(100_000);
  const requests = (part: string) =>
    performance.getEntriesByType("resource").filter((entry) => entry.name.includes(part)) as PerformanceResourceTiming[];
  const seen = new Map<string, Seen>();
  let watched: string | null = null;
  const now = () => performance.timeOrigin + performance.now();
  const w = window as unknown as { bench: unknown };
  w.bench = {
    watch(text: string) {
      watched = text;
      seen.set(text, {});
    },
    take(text: string) {
      const entry = seen.get(text);
      // Where the time went: the send's request leaving this page, and the sync that brought it to the other.
      if (entry?.enter !== undefined && entry.put === undefined) {
        const put = requests("/send/m.room.").find((r) => performance.timeOrigin + r.startTime >= entry.enter!);
        if (put) entry.put = performance.timeOrigin + put.startTime;
      }
      return entry;
    },
  };
  addEventListener(
    "keydown",
    (e) => {
      if (e.key === "Enter" && watched !== null) seen.get(watched)!.enter ??= performance.timeOrigin + e.timeStamp;
    },
    true,
  );
  const look = () => {
    if (watched === null) return;
    const entry = seen.get(watched)!;
    const list = document.querySelector(".ks-msgs");
    // Only the last few rows: the newest message is among them, however long the chat.
    let row = list?.lastElementChild ?? null;
    for (let i = 0; row !== null && i < 4; i++, row = row.previousElementSibling) {
      if (!row.classList.contains("ks-bubble-wrap") || row.querySelector(".ks-bubble")?.textContent !== watched) continue;
      if (row.classList.contains("ks-theirs")) {
        if (entry.theirs === undefined) {
          entry.theirs = now();
          const syncs = requests("/sync").filter((r) => r.responseEnd > 0);
          const last = syncs.at(-1);
          if (last) entry.synced = performance.timeOrigin + last.responseEnd;
        }
      } else {
        entry.echo ??= now();
        const tick = row.querySelector(".ks-ticks")?.getAttribute("aria-label");
        if (tick === "Delivered" || tick === "Read") entry.delivered ??= now();
      }
    }
  };
  new MutationObserver(look).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
}

async function person(browser: Browser, url: string): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(url).origin });
  // As source text, with the name helper that the TypeScript loader may put into functions it compiles.
  await context.addInitScript({ content: `var __name = (f) => f; (${recorder.toString()})();` });
  const page = await context.newPage();
  page.setDefaultTimeout(LONG.timeout);
  await page.goto(url);
  return page;
}

async function firstSignIn(page: Page, handle: string, name: string): Promise<void> {
  await page.getByLabel("Dev handle", { exact: true }).fill(handle);
  await page.getByLabel("Display name", { exact: true }).fill(name);
  await page.getByRole("button", { name: "Sign in with dev handle" }).click();
  await page.getByRole("heading", { name: "Save your recovery key" }).waitFor(LONG);
  await page.getByRole("button", { name: "I've saved it" }).click();
  await page.getByRole("button", { name: "Next" }).click();
  await page.getByRole("button", { name: "Got it" }).click();
}

const rowOf = (page: Page, name: string) => page.getByRole("button", { name: new RegExp(`^Open chat with ${name}`) });

/** The Matrix sign-in that the page keeps with its session. */
async function matrixOf(page: Page): Promise<{ userId: string; accessToken: string }> {
  return page.evaluate(() => JSON.parse(localStorage.getItem("kestrune.session")!).matrix);
}

/** Two friends, each on the other's chat; their room and Matrix sign-ins. */
async function friends(browser: Browser, app: AppServer) {
  const ada = await person(browser, app.url);
  await firstSignIn(ada, "benchada", "Ada Bench");
  await ada.locator(".ks-m-main").getByRole("button", { name: "Copy invite link" }).click();
  const invite = await ada.evaluate(() => navigator.clipboard.readText());
  await ada.getByRole("button", { name: "Skip for now" }).click();
  const bob = await person(browser, app.url);
  await bob.goto(invite);
  await firstSignIn(bob, "benchbob", "Bob Bench");
  await bob.getByRole("heading", { name: "You and Ada are friends" }).waitFor(LONG);
  await bob.getByRole("button", { name: "Say hi" }).click();
  const adaMatrix = await matrixOf(ada);
  const bobMatrix = await matrixOf(bob);
  const rooms = await api(app.standIns.hs, adaMatrix.accessToken, "GET", "/joined_rooms");
  const room = (rooms.json.joined_rooms as string[])[0]!;
  return { ada, bob, room, adaMatrix, bobMatrix };
}

/** Opens the friend's chat on a fresh load of the page and loads its history back to the start. */
async function openChat(page: Page, app: AppServer, friend: string, expected: number, newest: string): Promise<void> {
  await page.goto(app.url);
  // Opened once the chat has synced: the friend's line shows the newest message.
  await rowOf(page, friend).filter({ hasText: newest }).waitFor(LONG);
  await rowOf(page, friend).click();
  const main = page.locator(".ks-m-main");
  const rows = main.locator(".ks-msgs .ks-bubble-wrap");
  await rows.first().waitFor(LONG);
  const deadline = Date.now() + 5 * 60_000;
  for (let count = await rows.count(); count < expected; count = await rows.count()) {
    if (Date.now() > deadline) throw new Error(`${friend}'s chat shows ${count} of ${expected} messages`);
    // The button when it shows, else the scroll to the top that loads a page as well.
    await main.locator(".ks-msgs").evaluate((list) => {
      const more = [...list.querySelectorAll("button")].find((b) => b.textContent === "Load earlier messages");
      if (more) more.click();
      else list.scrollTo({ top: 0 });
    });
    await page
      .waitForFunction((n) => document.querySelectorAll(".ks-m-main .ks-bubble-wrap").length > n, count, { timeout: 10_000 })
      .catch(() => {});
  }
}

/** The earlier messages, straight into the homeserver, from both people in turn. */
async function seed(hs: Homeserver, room: string, senders: Array<{ accessToken: string }>, from: number, to: number) {
  for (let i = from; i < to; i++) {
    const sender = senders[i % 2]!;
    const res = await api(hs, sender.accessToken, "PUT", `/rooms/${encodeURIComponent(room)}/send/m.room.message/seed${i}`, {
      msgtype: "m.text",
      body: `earlier message ${i}`,
    });
    if (res.status !== 200) throw new Error(`seed ${i}: ${res.status}`);
  }
}

/** One message typed and sent with Enter, timed in both pages; `box` is the sender's text box. */
async function oneMessage(from: Page, to: Page, box: Locator, text: string, waitForTick: boolean): Promise<Sample> {
  await Promise.all([from, to].map((page) => page.evaluate((t) => (window as any).bench.watch(t), text)));
  await box.fill(text);
  await box.press("Enter");
  const take = (page: Page) => page.evaluate((t) => (window as any).bench.take(t), text);
  let sent: { enter?: number; echo?: number; delivered?: number; put?: number } = {};
  let got: { theirs?: number; synced?: number } = {};
  const deadline = Date.now() + 60_000;
  while ((waitForTick && sent.delivered === undefined) || got.theirs === undefined || sent.echo === undefined) {
    if (Date.now() > deadline) throw new Error(`"${text}" did not arrive: ${JSON.stringify({ sent, got })}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
    [sent, got] = await Promise.all([take(from), take(to)]);
  }
  return {
    screen: got.theirs! - sent.enter!,
    echo: sent.echo! - sent.enter!,
    delivered: (sent.delivered ?? NaN) - sent.enter!,
    leaving: (sent.put ?? NaN) - sent.enter!,
    showing: got.theirs! - (got.synced ?? NaN),
  };
}

type Sample = { [K in keyof Figures]: number };

const noFigures = (): Figures => ({ screen: [], echo: [], delivered: [], leaving: [], showing: [] });

function add(figures: Figures, sample: Sample): void {
  for (const key of Object.keys(figures) as (keyof Figures)[]) figures[key].push(sample[key]);
}

/** Two people's pages and the text box each sends from. */
interface Pair {
  ada: Page;
  bob: Page;
  box(page: Page): Locator;
  waitForTick: boolean;
}

/**
 * The app's pages and the bare ones in turn, message by message and both ways, so that both meet the same
 * state of the machine; the trace, when asked for, covers the app's measured messages.
 */
async function measureInTurn(app: Pair, bare: Pair, label: string, trace?: string) {
  const figures = { app: noFigures(), bare: noFigures() };
  for (let i = 0; i < WARM_UP + MEASURED; i++) {
    if (trace && i === WARM_UP) await startTrace(app.ada, trace);
    for (const [pair, into] of [
      [app, figures.app],
      [bare, figures.bare],
    ] as const) {
      const [from, to] = i % 2 === 0 ? [pair.ada, pair.bob] : [pair.bob, pair.ada];
      const one = await oneMessage(from, to, pair.box(from), `${label} message ${i}`, pair.waitForTick);
      if (i >= WARM_UP) add(into, one);
    }
  }
  if (trace) await app.ada.context().browser()!.stopTracing();
  return figures;
}

/** Both app pages' renderers share one trace: Chromium traces the whole browser with the page's categories. */
async function startTrace(page: Page, path: string): Promise<void> {
  await page.context().browser()!.startTracing(page, { path, screenshots: false });
}

async function register(hs: Homeserver, localpart: string): Promise<Credentials> {
  const password = `password of ${localpart}`;
  const res = await api(hs, undefined, "POST", "/register", {
    username: localpart,
    password,
    auth: { type: "m.login.registration_token", token: REGISTRATION_TOKEN },
  });
  if (res.status !== 200) throw new Error(`register ${localpart}: ${res.status}`);
  return { userId: res.json.user_id, deviceId: res.json.device_id, accessToken: res.json.access_token, password };
}

/** Builds the bare page into the app's folder, so that it has the app's origin, which the homeserver allows. */
async function buildBarePage(app: AppServer): Promise<void> {
  const nodeEnv = process.env.NODE_ENV;
  process.env.NODE_ENV = "production";
  await build({
    configFile: false,
    root: fileURLToPath(new URL("./bare", import.meta.url)),
    base: "/bare/",
    logLevel: "error",
    build: { outDir: join(app.dist, "bare"), emptyOutDir: true, reportCompressedSize: false },
  }).finally(() => {
    process.env.NODE_ENV = nodeEnv;
  });
}

/** Two bare pages, each a client of its own account, in an encrypted direct room of theirs. */
async function barePages(browser: Browser, app: AppServer): Promise<Pair> {
  await buildBarePage(app);
  const hs = app.standIns.hs;
  const [a, b] = [await register(hs, "barea"), await register(hs, "bareb")];
  const roomId = await directRoom(hs, a, b);
  const open = async (who: Credentials) => {
    const page = await person(browser, `${app.url}bare/index.html`);
    await page.evaluate((start) => (window as any).bare.start(start), {
      homeserver: hs.url,
      userId: who.userId,
      deviceId: who.deviceId,
      accessToken: who.accessToken,
      roomId,
    });
    return page;
  };
  const [ada, bob] = await Promise.all([open(a), open(b)]);
  await Promise.all([waitForDeviceKeys(hs, a, b), waitForDeviceKeys(hs, b, a)]);
  return { ada, bob, box: (page) => page.locator("#box"), waitForTick: false };
}

const ms = (value: number) => `${value.toFixed(1)} ms`;

/** The app's figures beside the floor's, and the ratios the bar is read in. */
function report(name: string, history: number, f: { app: Figures; bare: Figures }): string[] {
  const p = (values: number[], q: number) => percentile(values, q);
  const ratio = (q: number) => p(f.app.screen, q) / p(f.bare.screen, q);
  const extra = p(f.app.leaving, 50) - p(f.bare.leaving, 50);
  const verdict = (ok: boolean) => (ok ? "within the bar" : "over the bar");
  return [
    `${name}, ${history} earlier:`,
    `  screen to screen: app ${summary(f.app.screen)}; bare pages ${summary(f.bare.screen)}`,
    `    ratio p50 ${ratio(50).toFixed(2)}x (bar ${BAR.p50}x, ${verdict(ratio(50) <= BAR.p50)}),` +
      ` p99 ${ratio(99).toFixed(2)}x (bar ${BAR.p99}x, ${verdict(ratio(99) <= BAR.p99)})`,
    `  Enter to the request leaving: app ${summary(f.app.leaving)}; bare pages ${summary(f.bare.leaving)}`,
    `    app - bare at p50 ${ms(extra)} (bar ${BAR.leavingMs} ms, ${verdict(extra <= BAR.leavingMs)})`,
    `  local echo: app ${summary(f.app.echo)} (bar ${BAR.echoMs} ms at p50, ${verdict(p(f.app.echo, 50) < BAR.echoMs)}); bare pages ${summary(f.bare.echo)}`,
    `  the friend's sync to the text: app ${summary(f.app.showing)}; bare pages ${summary(f.bare.showing)}`,
    `  Delivered tick: app ${summary(f.app.delivered)}`,
  ];
}

interface Options {
  histories: number[];
  trace?: string;
}

async function measureBuild(name: string, web: string | undefined, browser: Browser, options: Options): Promise<string[]> {
  const app = await startAppServer(web);
  const lines: string[] = [];
  try {
    const { ada, bob, room, adaMatrix, bobMatrix } = await friends(browser, app);
    const friendOf = (page: Page) => (page === ada ? "Bob" : "Ada");
    const appPair: Pair = {
      ada,
      bob,
      box: (page) => page.locator(".ks-m-main").getByPlaceholder(`Message ${friendOf(page)}`),
      waitForTick: true,
    };
    const bare = await barePages(browser, app);
    let seeded = 0;
    let measured = 0;
    for (const [i, history] of options.histories.entries()) {
      // The pages are closed while the history is written, which they then load as a person opening the chat would.
      await Promise.all([ada.goto("about:blank"), bob.goto("about:blank")]);
      await seed(app.standIns.hs, room, [adaMatrix, bobMatrix], seeded, history);
      seeded = history;
      const newest = `earlier message ${history - 1}`;
      await openChat(ada, app, "Bob", history + measured, newest);
      await openChat(bob, app, "Ada", history + measured, newest);
      const trace = i === 0 ? options.trace : undefined;
      const figures = await measureInTurn(appPair, bare, `${name} ${history}`, trace);
      measured += WARM_UP + MEASURED;
      lines.push(...report(name, history, figures));
      console.log(lines.slice(-8).join("\n"));
    }
    for (const page of [ada, bob, bare.ada, bare.bob]) await page.context().close();
  } finally {
    await app.close();
  }
  return lines;
}

function argument(name: string): string | undefined {
  const at = process.argv.indexOf(name);
  return at >= 0 ? process.argv[at + 1] : undefined;
}

async function main(): Promise<void> {
  const baseline = argument("--baseline");
  const options: Options = {
    histories: argument("--histories")?.split(",").map(Number) ?? DEFAULT_HISTORIES,
    trace: argument("--trace"),
  };
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_FLAGS });
  const lines: string[] = [];
  try {
    if (baseline) lines.push(...(await measureBuild("baseline", baseline, browser, { histories: options.histories })));
    lines.push(...(await measureBuild("this build", undefined, browser, options)));
  } finally {
    await browser.close();
  }
  console.log(
    `\nchat latency, ${MEASURED} messages after ${WARM_UP} to warm up, the app and the bare pages in turn:\n${lines.join("\n")}`,
  );
}

await main();
