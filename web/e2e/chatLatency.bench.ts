// A message from one screen to the other: two people in two pages of the built page over the stand-ins, each with
// the other's chat open, with 35 and then 1,000 earlier messages in the chat. For each message: from the Enter key
// to its text in the friend's page (screen to screen), to one's own bubble (local echo), and to the Delivered tick;
// beside it, in the same run, the bare transport: two Matrix clients with the same crypto engine over the same
// homeserver, from the send to the decrypted text.
// Run: npx tsx web/e2e/chatLatency.bench.ts [--baseline WEB_DIR]  (another checkout's web folder, measured first)

import { chromium, type Browser, type Page } from "playwright-core";
import { MatrixEventEvent, type MatrixEvent } from "matrix-js-sdk";
import { api, directRoom, type Credentials } from "@ambrel/homeserver/src/testing/api";
import { SdkClient, waitForDeviceKeys } from "@ambrel/homeserver/src/testing/sdk";
import type { Homeserver } from "@ambrel/homeserver";
import { REGISTRATION_TOKEN, startAppServer, type AppServer } from "./appServer";
import { CHROMIUM, CHROMIUM_FLAGS } from "./browser";

const WARM_UP = 5;
const MEASURED = 30;
const HISTORIES = [35, 1_000];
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

async function person(browser: Browser, app: AppServer): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: app.url });
  // As source text, with the name helper that the TypeScript loader may put into functions it compiles.
  await context.addInitScript({ content: `var __name = (f) => f; (${recorder.toString()})();` });
  const page = await context.newPage();
  page.setDefaultTimeout(LONG.timeout);
  await page.goto(app.url);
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
  const ada = await person(browser, app);
  await firstSignIn(ada, "benchada", "Ada Bench");
  await ada.locator(".ks-m-main").getByRole("button", { name: "Copy invite link" }).click();
  const invite = await ada.evaluate(() => navigator.clipboard.readText());
  await ada.getByRole("button", { name: "Skip for now" }).click();
  const bob = await person(browser, app);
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

/** One message typed and sent with Enter, timed in both pages. */
async function oneMessage(from: Page, to: Page, friend: string, text: string) {
  const box = from.locator(".ks-m-main").getByPlaceholder(`Message ${friend}`);
  await Promise.all([from, to].map((page) => page.evaluate((t) => (window as any).bench.watch(t), text)));
  await box.fill(text);
  await box.press("Enter");
  const take = (page: Page) => page.evaluate((t) => (window as any).bench.take(t), text);
  let sent: { enter?: number; echo?: number; delivered?: number; put?: number } = {};
  let got: { theirs?: number; synced?: number } = {};
  const deadline = Date.now() + 60_000;
  while (sent.delivered === undefined || got.theirs === undefined) {
    if (Date.now() > deadline) throw new Error(`"${text}" did not arrive: ${JSON.stringify({ sent, got })}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
    [sent, got] = await Promise.all([take(from), take(to)]);
  }
  return {
    screen: got.theirs! - sent.enter!,
    echo: sent.echo! - sent.enter!,
    delivered: sent.delivered! - sent.enter!,
    leaving: (sent.put ?? NaN) - sent.enter!,
    showing: got.theirs! - (got.synced ?? NaN),
  };
}

async function measurePages(ada: Page, bob: Page, label: string): Promise<Figures> {
  const figures: Figures = { screen: [], echo: [], delivered: [], leaving: [], showing: [] };
  for (let i = 0; i < WARM_UP + MEASURED; i++) {
    const [from, to, friend] = i % 2 === 0 ? [ada, bob, "Bob"] : [bob, ada, "Ada"];
    const one = await oneMessage(from, to, friend, `${label} message ${i}`);
    if (i < WARM_UP) continue;
    figures.screen.push(one.screen);
    figures.echo.push(one.echo);
    figures.delivered.push(one.delivered);
    figures.leaving.push(one.leaving);
    figures.showing.push(one.showing);
  }
  return figures;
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

/** The bare transport: the SDK with its crypto engine in two Node clients, send to decrypted text. */
async function measureTransport(hs: Homeserver): Promise<number[]> {
  const a = await register(hs, "barea");
  const b = await register(hs, "bareb");
  const room = await directRoom(hs, a, b);
  const [alice, bob] = await Promise.all([SdkClient.start(hs, a), SdkClient.start(hs, b)]);
  await Promise.all([waitForDeviceKeys(hs, a, b), waitForDeviceKeys(hs, b, a)]);
  const times: number[] = [];
  try {
    for (let i = 0; i < WARM_UP + MEASURED; i++) {
      const body = `bare message ${i}`;
      const arrived = new Promise<number>((resolve) => {
        const check = (event: MatrixEvent) => {
          if (event.getRoomId() !== room || event.getContent().body !== body) return;
          bob.client.off(MatrixEventEvent.Decrypted, check);
          resolve(performance.now());
        };
        bob.client.on(MatrixEventEvent.Decrypted, check);
      });
      const started = performance.now();
      await alice.client.sendMessage(room, { msgtype: "m.text", body } as never);
      const at = await arrived;
      if (i >= WARM_UP) times.push(at - started);
    }
  } finally {
    await Promise.all([alice.stop(), bob.stop()]);
  }
  return times;
}

async function measureBuild(name: string, web: string | undefined, browser: Browser): Promise<string[]> {
  const app = await startAppServer(web);
  const lines: string[] = [];
  try {
    const { ada, bob, room, adaMatrix, bobMatrix } = await friends(browser, app);
    let seeded = 0;
    let measured = 0;
    for (const history of HISTORIES) {
      // The pages are closed while the history is written, which they then load as a person opening the chat would.
      await Promise.all([ada.goto("about:blank"), bob.goto("about:blank")]);
      await seed(app.standIns.hs, room, [adaMatrix, bobMatrix], seeded, history);
      seeded = history;
      const newest = `earlier message ${history - 1}`;
      await openChat(ada, app, "Bob", history + measured, newest);
      await openChat(bob, app, "Ada", history + measured, newest);
      const f = await measurePages(ada, bob, `${name} ${history}`);
      measured += WARM_UP + MEASURED;
      lines.push(
        `${name}, ${history} earlier: screen to screen ${summary(f.screen)}; local echo ${summary(f.echo)}; Delivered tick ${summary(f.delivered)}` +
          ` (Enter to the request leaving ${summary(f.leaving)}; the friend's sync to the text ${summary(f.showing)})`,
      );
      console.log(lines.at(-1));
    }
    await ada.context().close();
    await bob.context().close();
    lines.push(`${name}, bare transport: ${summary(await measureTransport(app.standIns.hs))}`);
    console.log(lines.at(-1));
  } finally {
    await app.close();
  }
  return lines;
}

async function main(): Promise<void> {
  const at = process.argv.indexOf("--baseline");
  const baseline = at >= 0 ? process.argv[at + 1] : undefined;
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_FLAGS });
  const lines: string[] = [];
  try {
    if (baseline) lines.push(...(await measureBuild("baseline", baseline, browser)));
    lines.push(...(await measureBuild("this build", undefined, browser)));
  } finally {
    await browser.close();
  }
  console.log(`\nchat latency, ${MEASURED} messages after ${WARM_UP} to warm up:\n${lines.join("\n")}`);
}

await main();
