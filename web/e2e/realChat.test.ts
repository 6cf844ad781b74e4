// The chat pane over real stores whose chat service talks to the homeserver stand-in: what real Matrix events show.

import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import { startStandIns, type StandIns } from "../src/test/standIns";
import { useBrowser } from "./browser";

const browser = useBrowser();
let standIns: StandIns;

beforeAll(async () => {
  standIns = await startStandIns("real-chat-registration-token", { webOrigins: [new URL(inject("harnessUrl")).origin] });
});

afterAll(() => standIns?.close());

/** Sign-in, sync and each message's round trip through the homeserver take seconds on a loaded machine. */
const WAIT = { timeout: 60_000, interval: 200 };

/** What the pane shows, one line per message row, read from the page. */
function shown(page: Page): Promise<string[]> {
  return page.$$eval(".ks-msgs [data-msg]", (rows) =>
    rows.map((row) => {
      if (row.classList.contains("ks-sys")) return "— " + row.textContent!.trim();
      const who = row.classList.contains("ks-own") ? "me" : "them";
      const parts = [who + ":"];
      const quote = row.querySelector(".ks-quote-text");
      if (quote) parts.push(`↩ "${quote.textContent}"`);
      const bubble = row.querySelector(".ks-bubble, .ks-big-emoji");
      if (bubble) parts.push(bubble.textContent!);
      const img = row.querySelector<HTMLImageElement>(".ks-pic img");
      if (img)
        parts.push(img.complete && img.naturalWidth > 0 ? `picture ${img.naturalWidth}×${img.naturalHeight}` : "picture …");
      const wave = row.querySelector(".ks-wave");
      if (wave) parts.push(wave.getAttribute("aria-label")!);
      const tapbacks = row.querySelector(".ks-tapbacks");
      if (tapbacks) parts.push(`[${tapbacks.textContent}]`);
      if (/^Edited · /.test(row.querySelector(".ks-time")?.textContent ?? "")) parts.push("(edited)");
      return parts.join(" ");
    }),
  );
}

/** The id of the text message with this text, once the person's store holds it. */
async function messageId(page: Page, handle: string, room: string, text: string): Promise<string> {
  const found = await page.waitForFunction(
    ({ handle, room, text }) =>
      window.harness.people.stores[handle].getState().messages[room]?.find((m) => m.kind === "text" && m.text === text)?.id,
    { handle, room, text },
    { timeout: WAIT.timeout, polling: WAIT.interval },
  );
  return (await found.jsonValue()) as string;
}

/** Ends every person's store on the page, so the next test's people start alone. */
function disposeEveryone(page: Page): Promise<void> {
  return page.evaluate(() => {
    for (const store of Object.values(window.harness.people.stores)) store.dispose();
  });
}

describe("a conversation on the real chat service", () => {
  it("shows text, a reply, an edit, a tapback, a deletion, a picture and a voice note as the homeserver carries them", async () => {
    const page = await browser.page({ width: 800, height: 900 });
    const { ann, bob, room } = await page.evaluate(async (url) => {
      const people = window.harness.people;
      const ann = await people.signIn(url, "ann", "Ann Lee");
      const bob = await people.signIn(url, "bob", "Bob Ray");
      const room = await people.befriend("ann", "bob");
      people.stores.ann.openChat(bob);
      return { ann, bob, room };
    }, standIns.ksd.url);
    await page.evaluate(() => window.harness.mountPerson("ann", "ChatView", { height: 860, pane: true }));

    await page.evaluate((to) => window.harness.people.stores.bob.send("hello ann", to), ann);
    await expect.poll(() => shown(page), WAIT).toEqual(["them: hello ann"]);

    const hello = await messageId(page, "ann", room, "hello ann");
    await page.evaluate(({ to, id }) => window.harness.people.stores.ann.send("hi bob", to, id), { to: bob, id: hello });
    await expect.poll(() => shown(page), WAIT).toEqual(["them: hello ann", 'me: ↩ "hello ann" hi bob']);
    // Known to the homeserver: the time line has left "Sending…".
    const sending = () => page.$$eval(".ks-own .ks-time", (lines) => lines.map((n) => /Sending/.test(n.textContent!)));
    await expect.poll(sending, WAIT).toEqual([false]);

    const mine = await messageId(page, "ann", room, "hi bob");
    await page.evaluate(({ to, id }) => window.harness.people.stores.ann.editMessage(to, id, "hi Bob!"), { to: bob, id: mine });
    await expect.poll(() => shown(page), WAIT).toEqual(["them: hello ann", 'me: ↩ "hello ann" hi Bob! (edited)']);

    // Bob's tapback and deletion act on the messages as his own store knows them.
    const theirs = await messageId(page, "bob", room, "hi Bob!");
    await page.evaluate(({ to, id }) => window.harness.people.stores.bob.react(to, id, "❤️"), { to: ann, id: theirs });
    await expect.poll(() => shown(page), WAIT).toEqual(["them: hello ann", 'me: ↩ "hello ann" hi Bob! [❤️] (edited)']);

    // The quote of a deleted message says so.
    const bobsHello = await messageId(page, "bob", room, "hello ann");
    await page.evaluate(({ to, id }) => window.harness.people.stores.bob.deleteMessage(to, id), { to: ann, id: bobsHello });
    await expect
      .poll(() => shown(page), WAIT)
      .toEqual(["— Bob deleted a message", 'me: ↩ "Deleted message" hi Bob! [❤️] (edited)']);

    await page.evaluate(async (to) => {
      const { people } = window.harness;
      await people.stores.bob.sendImage(await people.picture(40, 30), { name: "dot.png", w: 40, h: 30 }, to);
      await people.stores.bob.sendVoice(people.toneRecording(1_500), to);
    }, ann);
    await expect
      .poll(() => shown(page), WAIT)
      .toEqual([
        "— Bob deleted a message",
        'me: ↩ "Deleted message" hi Bob! [❤️] (edited)',
        "them: picture 40×30",
        "them: Voice note, 0:02",
      ]);

    // The note downloads, decrypts and plays.
    await page.getByRole("button", { name: "Play voice note" }).click();
    await page.getByRole("button", { name: "Pause voice note" }).waitFor({ timeout: 30_000 });
    // Nothing went wrong on the way that only a toast told.
    expect(await page.evaluate(() => window.harness.people.toasts)).toEqual({
      ann: ["Bob is now a friend"],
      bob: ["You and Ann are now friends"],
    });

    await disposeEveryone(page);
  }, 180_000);

  it("delivers a message sent in the same turn as the friendship lands", async () => {
    const page = await browser.page({ width: 800, height: 900 });
    const cat = await page.evaluate(async (url) => {
      const people = window.harness.people;
      const cat = await people.signIn(url, "cat", "Cat Moss");
      await people.signIn(url, "dan", "Dan Fry");
      const dan = people.stores.dan;
      await dan.acceptPasted(people.stores.cat.getState().me!.inviteUrl);
      void dan.send("hi, new friend", cat);
      return cat;
    }, standIns.ksd.url);
    await page.evaluate((friend) => window.harness.people.stores.dan.openChat(friend), cat);
    await page.evaluate(() => window.harness.mountPerson("dan", "ChatView", { height: 860, pane: true }));
    await expect.poll(() => shown(page), WAIT).toEqual(["me: hi, new friend"]);

    const room = await page.evaluate((friend) => window.harness.people.stores.dan.getState().friends[friend]!.roomId!, cat);
    await messageId(page, "cat", room, "hi, new friend");
    expect(await page.evaluate(() => window.harness.people.toasts)).toMatchObject({
      cat: ["Dan is now a friend"],
      dan: ["You and Cat are now friends"],
    });
    await disposeEveryone(page);
  }, 180_000);
});

describe("a new device's open chat", () => {
  it("stays at the newest message while the history decrypts after the other device allows", async () => {
    const page = await browser.page({ width: 800, height: 700 });
    const { room, fox } = await page.evaluate(async (url) => {
      const people = window.harness.people;
      await people.signIn(url, "eve", "Eve Ash");
      const fox = await people.signIn(url, "fox", "Fox Oak");
      const room = await people.befriend("eve", "fox");
      const eve = people.stores.eve.getState().me!.id;
      // Long enough that each bubble grows by lines once it can be read.
      for (let i = 0; i < 24; i++) await people.stores.fox.send(`${i}: ${"what the agent found in the logs ".repeat(5)}`, eve);
      await people.signIn(url, "eve", "Eve Ash", "laptop");
      return { room, fox };
    }, standIns.ksd.url);
    const locked = () =>
      page.evaluate(
        (r) => window.harness.people.stores.laptop.getState().messages[r]?.filter((m) => m.kind === "undecryptable").length,
        room,
      );
    await expect.poll(locked, WAIT).toBeGreaterThan(10);
    await page.evaluate((friend) => window.harness.people.stores.laptop.openChat(friend), fox);
    await page.evaluate(() => window.harness.mountPerson("laptop", "ChatView", { height: 600, pane: true }));
    const fromBottom = () => page.$eval(".ks-msgs", (el) => el.scrollHeight - el.scrollTop - el.clientHeight);
    await expect.poll(fromBottom, WAIT).toBeLessThan(1);

    await page.evaluate(() => window.harness.people.stores.laptop.askForKeys());
    await page.waitForFunction(() => window.harness.people.stores.eve.getState().keyAsks.length === 1, null, {
      timeout: WAIT.timeout,
      polling: WAIT.interval,
    });
    await page.evaluate(() => {
      const eve = window.harness.people.stores.eve;
      return eve.allowKeys(eve.getState().keyAsks[0]);
    });
    await expect.poll(locked, WAIT).toBe(0);
    const height = await page.$eval(".ks-msgs", (el) => el.scrollHeight);
    expect(height).toBeGreaterThan(1_200);
    await expect.poll(fromBottom, WAIT).toBeLessThan(1);
    await disposeEveryone(page);
  }, 240_000);
});
