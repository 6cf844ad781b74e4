// The built page in two people's browsers over both stand-ins: a new friendship's first message, a message that
// did not send across a reload, the words of a failed send, and the order of messages sent at the same moment.

import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { useBuiltPage } from "./builtPage";
import { firstSignIn, LONG, rowOf } from "./signIn";

const built = useBuiltPage();

const POLL = { timeout: 60_000, interval: 200 };
const SEND = "PUT /rooms/{roomId}/send/{eventType}/{txnId}";
/** A room's message sends, not the to-device ones. */
const ROOM_SEND = /\/_matrix\/client\/v3\/rooms\/[^/]+\/send\//;

let people = 0;

interface Person {
  page: Page;
  name: string;
  errors: Error[];
}

/**
 * A person in a browser profile of their own, with a handle no other test uses. The page records every toast it
 * shows (they last 2.4 s) in `window.toasts`, in `window.firstSeen` when it first showed one's own message as
 * read and when a friend's message that decrypted, and in `window.enters` when Enter was pressed.
 */
async function person(first: string): Promise<Person> {
  const context = await built.browser.newContext({ viewport: { width: 1100, height: 800 } });
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: built.app.url });
  await context.addInitScript(() => {
    const page = window as unknown as { toasts: string[]; firstSeen: Record<string, number>; enters: number[] };
    const seen: string[] = (page.toasts = []);
    const enters: number[] = (page.enters = []);
    document.addEventListener("keydown", (event) => event.key === "Enter" && enters.push(Date.now()), true);
    const firstSeen: Record<string, number> = (page.firstSeen = {});
    const watched = { read: ".ks-own svg[aria-label='Read']", shown: ".ks-theirs .ks-bubble:not(.ks-undecryptable)" };
    new MutationObserver(() => {
      for (const toast of document.querySelectorAll(".ks-m-toast")) {
        const text = toast.textContent ?? "";
        if (text && seen.at(-1) !== text) seen.push(text);
      }
      for (const [name, selector] of Object.entries(watched)) {
        if (!(name in firstSeen) && document.querySelector(selector)) firstSeen[name] = Date.now();
      }
    }).observe(document, { childList: true, subtree: true, attributes: true, characterData: true });
  });
  const page = await context.newPage();
  const errors: Error[] = [];
  page.on("pageerror", (error) => errors.push(error));
  page.setDefaultTimeout(30_000);
  await page.goto(built.app.url);
  return { page, name: `${first}${++people}`, errors };
}

const toasts = (page: Page) => page.evaluate(() => (window as unknown as { toasts: string[] }).toasts);
const enters = (page: Page) => page.evaluate(() => (window as unknown as { enters: number[] }).enters);
const firstSeen = (page: Page, name: string) =>
  page.evaluate((name) => (window as unknown as { firstSeen: Record<string, number> }).firstSeen[name], name);

const chatOf = (page: Page) => page.locator(".ks-m-main");
const composer = (page: Page, friend: Person) => chatOf(page).getByPlaceholder(`Message ${friend.name}`);

/** The first person's invite link, with the friends step left behind. */
async function inviteLink(who: Person): Promise<string> {
  const step = chatOf(who.page);
  await step.getByRole("button", { name: "Copy invite link" }).click();
  await step.getByRole("button", { name: "Invite link copied" }).waitFor();
  const link = await who.page.evaluate(() => navigator.clipboard.readText());
  await who.page.getByRole("button", { name: "Skip for now" }).click();
  return link;
}

/** The second signs up through the first's link; `meanwhile` runs on the first's page as the friendship lands. */
async function signUpThrough(link: string, first: Person, second: Person, meanwhile?: () => Promise<void>) {
  await second.page.goto(link);
  await second.page.getByRole("heading", { name: `${first.name} challenged you ⚡` }).waitFor(LONG);
  let during: Promise<void> = Promise.resolve();
  await firstSignIn(second.page, second.name, second.name, () => {
    during = meanwhile?.() ?? Promise.resolve();
  });
  await second.page.getByRole("heading", { name: `You and ${first.name} are friends` }).waitFor(LONG);
  await second.page.getByRole("button", { name: "Say hi" }).click();
  await during;
}

/** Two people who became friends through an invite link, each with the other's chat open. */
async function friends(): Promise<[Person, Person]> {
  const a = await person("ann");
  await firstSignIn(a.page, a.name, a.name);
  const link = await inviteLink(a);
  const b = await person("bob");
  await signUpThrough(link, a, b);
  await rowOf(a.page, b.name).click(LONG);
  await rowOf(b.page, a.name).click(LONG);
  await composer(a.page, b).waitFor();
  await composer(b.page, a).waitFor();
  return [a, b];
}

async function leave(...everyone: Person[]): Promise<void> {
  for (const { page } of everyone) await page.context().close();
  expect(everyone.flatMap((p) => p.errors)).toEqual([]);
}

async function type(page: Page, friend: Person, text: string): Promise<void> {
  await composer(page, friend).fill(text);
  await composer(page, friend).press("Enter");
}

const own = (page: Page, text: string) => chatOf(page).locator(".ks-own", { hasText: text });
const theirs = (page: Page, text: string) => chatOf(page).locator(".ks-theirs", { hasText: text });

/** The texts of the open chat's messages, top to bottom. */
const shownTexts = (page: Page) => chatOf(page).locator(".ks-msgs [data-msg] .ks-bubble").allTextContents();

/** The room of the messages this page sends, read from its first send. */
function roomOfSends(page: Page): Promise<string> {
  return page
    .waitForRequest((request) => request.method() === "PUT" && ROOM_SEND.test(request.url()), LONG)
    .then((request) => decodeURIComponent(request.url().split("/rooms/")[1]!.split("/")[0]!));
}

describe("a new friendship's first message", () => {
  it("sent the moment the friend's row appears reaches the friend, and shows read only once they read it", async () => {
    const a = await person("ann");
    await firstSignIn(a.page, a.name, a.name);
    const link = await inviteLink(a);
    const b = await person("bob");
    await signUpThrough(link, a, b, async () => {
      await rowOf(a.page, b.name).click(LONG);
      await type(a.page, b, "first words");
    });
    await theirs(b.page, "first words").waitFor(LONG);
    await own(a.page, "first words").getByRole("img", { name: "Read" }).waitFor(LONG);
    // Read only once the friend's page showed it, by the same clock.
    expect(await firstSeen(a.page, "read")).toBeGreaterThanOrEqual(await firstSeen(b.page, "shown"));
    expect(await chatOf(b.page).locator(".ks-undecryptable").count()).toBe(0);
    await leave(a, b);
  }, 240_000);
});

describe("a message that did not send", () => {
  it("stays after a reload with Retry, and a retry sends it once", async () => {
    const [a, b] = await friends();
    const room = roomOfSends(a.page);
    await type(a.page, b, "hello there");
    await theirs(b.page, "hello there").waitFor(LONG);

    await a.page.route(ROOM_SEND, (route) => (route.request().method() === "PUT" ? route.abort() : route.continue()));
    await type(a.page, b, "wait for me");
    const failed = own(a.page, "wait for me");
    await failed.getByRole("button", { name: "Not sent · Retry" }).waitFor(LONG);
    const id = await failed.getAttribute("data-msg");
    await a.page.unrouteAll();

    await a.page.reload();
    await rowOf(a.page, b.name).click();
    await failed.getByRole("button", { name: "Not sent · Retry" }).waitFor(LONG);
    await expect(failed.getByRole("button", { name: "Delete" }).count()).resolves.toBe(1);
    expect(await failed.getAttribute("data-msg")).toBe(id);
    await failed.getByRole("button", { name: "Not sent · Retry" }).click();

    await theirs(b.page, "wait for me").waitFor(LONG);
    await failed.getByRole("img", { name: /^(Sent|Delivered|Read)$/ }).waitFor(LONG);
    const stored = built.app.standIns.hs.hooks.roomEvents(await room)!.filter((record) => record.txnId === id);
    expect(stored).toHaveLength(1);
    expect(await theirs(b.page, "wait for me").count()).toBe(1);
    expect(await shownTexts(a.page)).toEqual(["hello there", "wait for me"]);
    await leave(a, b);
  }, 300_000);
});

describe("a failed send's toast", () => {
  it("says what happened in plain words, for a lost connection and for a homeserver error", async () => {
    const [a, b] = await friends();
    const before = (await toasts(a.page)).length;
    await a.page.route(ROOM_SEND, (route) => (route.request().method() === "PUT" ? route.abort() : route.continue()));
    await type(a.page, b, "offline words");
    const offline = own(a.page, "offline words");
    await offline.getByRole("button", { name: "Not sent · Retry" }).waitFor(LONG);
    await a.page.unrouteAll();
    await offline.getByRole("button", { name: "Delete" }).click();
    await offline.waitFor({ state: "detached" });

    // Every try the SDK makes of its own meets the error.
    built.app.standIns.hs.hooks.failNext(SEND, { status: 500, error: "boom", count: 10 });
    await type(a.page, b, "unlucky words");
    await own(a.page, "unlucky words").getByRole("button", { name: "Not sent · Retry" }).waitFor(LONG);
    built.app.standIns.hs.hooks.reset();

    await expect
      .poll(async () => (await toasts(a.page)).slice(before), POLL)
      .toEqual(["Can't reach Ambrel. Check your connection.", "Ambrel's chat server had a problem. Try again in a moment."]);
    await leave(a, b);
  }, 300_000);
});

describe("messages sent at the same moment", () => {
  it("stand in the homeserver's order on both screens, before and after a reload", async () => {
    const [a, b] = await friends();
    const room = roomOfSends(a.page);
    await type(a.page, b, "ready");
    await theirs(b.page, "ready").waitFor(LONG);

    // Rounds of one message each, pressed at once, until two rounds' presses came within the same 100 ms (a busy
    // page may take a press late); every message sent counts in the order compared below.
    const texts: string[] = [];
    const gaps: number[] = [];
    for (let round = 1; gaps.filter((gap) => gap < 100).length < 2; round++) {
      expect(round, `presses within 100 ms, after ${JSON.stringify(gaps)}`).toBeLessThanOrEqual(6);
      texts.push(`ann ${round}`, `bob ${round}`);
      await composer(a.page, b).fill(`ann ${round}`);
      await composer(b.page, a).fill(`bob ${round}`);
      // Straight to the focused composers, without a locator's checks in between.
      await Promise.all([a.page.keyboard.press("Enter"), b.page.keyboard.press("Enter")]);
      const [annPressed, bobPressed] = [(await enters(a.page)).at(-1)!, (await enters(b.page)).at(-1)!];
      gaps.push(Math.abs(annPressed - bobPressed));
    }
    const sentOn = (page: Page) =>
      expect
        .poll(
          async () =>
            (await shownTexts(page)).filter((t) => texts.includes(t)).length === texts.length &&
            (await chatOf(page).locator(".ks-own .ks-time", { hasText: "Sending" }).count()) === 0,
          POLL,
        )
        .toBe(true);
    await sentOn(a.page);
    await sentOn(b.page);

    // The homeserver's order, by the transaction ids that each sender's bubbles carry.
    const ids = new Map<string, string>();
    for (const page of [a.page, b.page]) {
      for (const row of await chatOf(page).locator(".ks-own[data-msg]").all()) {
        ids.set((await row.getAttribute("data-msg"))!, (await row.locator(".ks-bubble").textContent())!);
      }
    }
    const stored = built.app.standIns.hs.hooks.roomEvents(await room)!;
    const order = stored.flatMap((record) => (record.txnId && ids.has(record.txnId) ? [ids.get(record.txnId)!] : []));
    expect(order.filter((t) => texts.includes(t))).toHaveLength(texts.length);
    const expected = ["ready", ...order.filter((t) => texts.includes(t))];

    const onScreen = async (page: Page) => (await shownTexts(page)).filter((t) => expected.includes(t));
    expect(await onScreen(a.page)).toEqual(expected);
    expect(await onScreen(b.page)).toEqual(expected);
    for (const [page, friend] of [
      [a.page, b],
      [b.page, a],
    ] as const) {
      await page.reload();
      await rowOf(page, friend.name).click();
      await expect.poll(() => onScreen(page), POLL).toEqual(expected);
    }
    await leave(a, b);
  }, 300_000);
});
