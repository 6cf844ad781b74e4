// The built page against the stand-ins in Chromium: signing in, the messenger, a reload, the tab title.

import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { useBuiltPage } from "./builtPage";
import { firstSignIn, LONG, rowOf } from "./signIn";

const built = useBuiltPage();

/**
 * A person in a browser profile of their own, failing the test on any page error; with `extension`, the browser
 * has a stand-in for the tracker extension that reports those output tokens in this 10-minute bucket; with
 * `canvasStaysOnPage`, a browser that cannot hand a canvas's drawing to a worker; with `userAgent`, a browser that
 * names itself so.
 */
async function person(
  options: { extension?: number; canvasStaysOnPage?: boolean; userAgent?: string } = {},
): Promise<{ page: Page; errors: Error[]; refused: string[] }> {
  const context = await built.browser.newContext({ viewport: { width: 1200, height: 800 }, userAgent: options.userAgent });
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: built.app.url });
  // One bucket for the whole test, so the reported score stays the same across a 10-minute boundary.
  if (options.extension !== undefined)
    await context.addInitScript(trackerExtension, { tokens: options.extension, bucket: Math.floor(Date.now() / 600_000) });
  if (options.canvasStaysOnPage)
    await context.addInitScript(
      () => delete (HTMLCanvasElement.prototype as Partial<HTMLCanvasElement>).transferControlToOffscreen,
    );
  const page = await context.newPage();
  const errors: Error[] = [];
  page.on("pageerror", (error) => errors.push(error));
  // What the page's Content-Security-Policy refused.
  const refused: string[] = [];
  page.on("console", (m) => m.type() === "error" && /Content Security Policy/.test(m.text()) && refused.push(m.text()));
  // On a loaded 2-core machine a page busy starting its chat takes seconds to answer a press.
  page.setDefaultTimeout(20_000);
  await page.goto(built.app.url);
  return { page, errors, refused };
}

/**
 * Runs in the page before its own scripts: the browser's extension runtime with the tracker extension installed,
 * answering on its port with an online snapshot that holds `tokens` in `bucket`, at once and on every "get".
 */
function trackerExtension({ tokens, bucket }: { tokens: number; bucket: number }): void {
  const snapshot = () => ({ t: "snapshot", snapshot: { state: "online", outPerMin: 0, buckets: [[bucket, tokens]] } });
  const chrome = ((window as { chrome?: Record<string, unknown> }).chrome ??= {});
  chrome.runtime = {
    connect() {
      const listeners: Array<(message: unknown) => void> = [];
      const answer = () => setTimeout(() => listeners.forEach((cb) => cb(snapshot())), 0);
      answer();
      return {
        postMessage: (message: { t?: string }) => message.t === "get" && answer(),
        disconnect() {},
        onMessage: { addListener: (cb: (message: unknown) => void) => listeners.push(cb) },
        onDisconnect: { addListener() {} },
      };
    },
  };
}

describe("the built page", () => {
  it("opens on the sign-in card, with the page's head as written", async () => {
    const { page, errors } = await person();
    await expect(page.locator(".ks-messenger.ks-m-signin .ks-band").textContent()).resolves.toBe("Sign in");
    expect(await page.title()).toBe("Ambrel");
    const head = await page.evaluate(() => ({
      lang: document.documentElement.lang,
      manifest: document.querySelector('link[rel="manifest"]')?.getAttribute("href"),
      theme: document.querySelector('meta[name="theme-color"]')?.getAttribute("content"),
      root: document.getElementById("root") !== null,
    }));
    expect(head).toEqual({ lang: "en", manifest: "/manifest.webmanifest", theme: "#000000", root: true });
    await page.context().close();
    expect(errors).toEqual([]);
  });

  it("signs in with a development handle, shows the messenger, and stays signed in across a reload", async () => {
    const { page, errors, refused } = await person();
    // A first sign-in walks through the race cards and the friends step before the messenger's list.
    await firstSignIn(page, "ada", "Ada Lovelace");
    await page.getByRole("button", { name: "Skip for now" }).click();
    const messenger = page.locator(".ks-messenger");
    await messenger.and(page.locator("[data-pane='side']")).waitFor();
    await expect(page.getByRole("complementary", { name: "Friends" }).count()).resolves.toBe(1);
    await expect(page.locator(".ks-m-empty").innerText()).resolves.toContain("Nobody here yet");

    // The chat module with its crypto engine loads again after the reload and runs under the page's policy;
    // the wait starts before the reload so that a quick load is not missed.
    const engine = page.waitForResponse((r) => r.url().endsWith(".wasm"), { timeout: 60_000 });
    await page.reload();
    await page.locator(".ks-messenger[data-pane='side']").waitFor();
    await expect(page.locator(".ks-m-signin").count()).resolves.toBe(0);
    await engine;
    await page.waitForTimeout(1_000);
    await page.context().close();
    expect(errors).toEqual([]);
    expect(refused).toEqual([]);
  }, 120_000);

  it("shows the server's refusal of a bad code on the code step", async () => {
    const { page } = await person();
    await page.getByLabel("Email").fill("grace@example.com");
    await page.getByRole("button", { name: "Continue", exact: true }).click();
    await page.getByText("Check your email").waitFor();
    const signIn = page.getByRole("button", { name: "Sign in", exact: true });
    await page.getByLabel("6-digit code").fill("12345");
    await expect(signIn.isDisabled()).resolves.toBe(true);
    await page.getByLabel("6-digit code").fill("000 000");
    await signIn.click();
    await page.getByRole("alert").waitFor();
    await page.getByRole("button", { name: "Use a different email" }).click();
    await page.getByLabel("Email").waitFor();
    await page.context().close();
  });

  it("runs under its Content-Security-Policy, which keeps an injected inline script from running", async () => {
    const { page, errors, refused } = await person();
    await page.locator(".ks-m-signin").waitFor();
    const ran = await page.evaluate(() => {
      const script = document.createElement("script");
      script.textContent = "window.injected = true";
      document.body.append(script);
      return (window as { injected?: boolean }).injected === true;
    });
    expect(ran).toBe(false);
    expect(refused).toHaveLength(1);
    await page.context().close();
    expect(errors).toEqual([]);
  });

  it("clears a provider's token from the address bar before anything renders", async () => {
    const { page } = await person();
    await page.goto(`${built.app.url}signin?token=not-a-real-token`);
    await page.locator(".ks-messenger").waitFor();
    expect(new URL(page.url()).pathname + new URL(page.url()).search).toBe("/");
    await page.context().close();
  });

  it("has a service worker that serves the page offline and never answers the API, Matrix or sign-in paths", async () => {
    const { page } = await person();
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.reload();
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
    const fromWorker: Array<[string, boolean]> = [];
    for (const path of [
      "/v1/auth/providers",
      "/_matrix/client/versions",
      "/signin?token=x",
      "/slack/connected?x=1",
      "/favicon.svg",
    ]) {
      const answer = page.waitForResponse((r) => r.url() === new URL(path, built.app.url).href);
      await page.evaluate((p) => fetch(p).then(() => {}), path);
      fromWorker.push([path, (await answer).fromServiceWorker()]);
    }
    expect(Object.fromEntries(fromWorker)).toEqual({
      "/v1/auth/providers": false,
      "/_matrix/client/versions": false,
      "/signin?token=x": false,
      "/slack/connected?x=1": false,
      "/favicon.svg": true,
    });
    await page.context().setOffline(true);
    await page.goto(`${built.app.url}i/abc123`);
    await page.locator(".ks-messenger").waitFor();
    await page.context().close();
  });

  // The field may paint from a worker, which leaves the page's canvas unreadable: it is read off the screen, lifted
  // above the messenger on the ground's colour (so a cleared canvas reads as bare ground even on a narrow page).
  const liftField = (page: Page) =>
    page.evaluate(() => {
      const canvas = document.querySelector<HTMLCanvasElement>("canvas.page-ascii")!;
      const lifted = { display: "block", position: "fixed", inset: "0", "z-index": "2147483647", background: "#0e0b26" };
      for (const [name, value] of Object.entries(lifted)) canvas.style.setProperty(name, value, "important");
    });
  const groundPixels = (page: Page) => page.screenshot({ clip: { x: 0, y: 0, width: 560, height: 700 } });
  /** How many of the ground's pixels hold ink: bluer than the ground. */
  const inked = async (page: Page) => {
    const png = (await groundPixels(page)).toString("base64");
    return page.evaluate(async (png) => {
      const bitmap = await createImageBitmap(new Blob([Uint8Array.from(atob(png), (c) => c.charCodeAt(0))]));
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const g = canvas.getContext("2d")!;
      g.drawImage(bitmap, 0, 0);
      const data = g.getImageData(0, 0, bitmap.width, bitmap.height).data;
      const ground = 0x26;
      let n = 0;
      for (let i = 2; i < data.length; i += 4) if (data[i] > ground + 6) n++;
      return n;
    }, png);
  };

  const WEBKIT = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15";
  it.each([
    ["in a worker", {}, false],
    ["on the page where a canvas cannot be handed over", { canvasStaysOnPage: true }, true],
    ["on the page in a WebKit browser", { userAgent: WEBKIT }, true],
  ])("draws the ASCII field %s: on a wide page, cleared below 720 px, again when wide", async (_, browser, staysOnPage) => {
    const { page, errors } = await person(browser);
    await liftField(page);
    // Each change shows within a few frames; a loaded machine may take longer to draw them.
    const drawn = { timeout: 10_000 };
    await expect.poll(() => inked(page), drawn).toBeGreaterThan(0);
    // Painted by a worker, the page's canvas has handed its drawing over.
    const handedOver = () =>
      page.evaluate(() => {
        try {
          document.querySelector<HTMLCanvasElement>("canvas.page-ascii")!.getContext("2d");
          return false;
        } catch {
          return true;
        }
      });
    expect(await handedOver()).toBe(!staysOnPage);
    await page.setViewportSize({ width: 600, height: 800 });
    await expect.poll(() => inked(page), drawn).toBe(0);
    await page.setViewportSize({ width: 1000, height: 800 });
    await expect.poll(() => inked(page), drawn).toBeGreaterThan(0);
    await page.context().close();
    expect(errors).toEqual([]);
  });

  it("holds the field still under reduced motion, and a click sends no ripple", async () => {
    const context = await built.browser.newContext({ viewport: { width: 1200, height: 800 }, reducedMotion: "reduce" });
    const page = await context.newPage();
    await page.goto(built.app.url);
    await page.locator(".ks-m-signin").waitFor();
    await liftField(page);
    // Lifting the canvas resizes it, and each measurement draws it anew (from a worker, at its own pace): the still
    // picture is the one that stays through several looks in a row, however long a loaded machine takes to measure.
    let still = await groundPixels(page);
    let unchanged = 0;
    await expect
      .poll(
        async () => {
          const now = await groundPixels(page);
          unchanged = now.equals(still) ? unchanged + 1 : 0;
          still = now;
          return unchanged;
        },
        { timeout: 20_000, interval: 200 },
      )
      .toBeGreaterThanOrEqual(5);
    await page.mouse.click(60, 60);
    await page.waitForTimeout(300);
    expect((await groundPixels(page)).equals(still)).toBe(true);
    expect(await inked(page)).toBeGreaterThan(0);
    await context.close();
  });
});

// The people below have handles no other test uses, so each sign-in is a first one.
describe("two people", () => {
  it("invite, see each other, chat with unread counts, a tapback and a picture, compare scores, reload and sign out", async () => {
    const ada = await person({ extension: 4_200 });
    await firstSignIn(ada.page, "adal", "Ada Lovelace");
    // The friends step in the main pane (the list beside it has a copy button of its own).
    const step = ada.page.locator(".ks-m-main");
    await step.getByRole("button", { name: "Copy invite link" }).click();
    await step.getByRole("button", { name: "Invite link copied" }).waitFor();
    const invite = await ada.page.evaluate(() => navigator.clipboard.readText());
    // The link is the server's, which sends the browser on to the page.
    expect(invite).toMatch(new RegExp(`^${built.app.standIns.ksd.url}/i/[a-z0-9]+$`));
    await ada.page.getByRole("button", { name: "Skip for now" }).click();

    // Bob opens Ada's link: the card names her, and signing in makes them friends.
    const bob = await person();
    await bob.page.goto(invite);
    await bob.page.getByRole("heading", { name: "Ada challenged you ⚡" }).waitFor(LONG);
    await firstSignIn(bob.page, "bobr", "Bob Ray");
    await bob.page.getByRole("heading", { name: "You and Ada are friends" }).waitFor(LONG);
    await bob.page.getByRole("button", { name: "Say hi" }).click();
    await rowOf(ada.page, "Bob Ray")
      .and(ada.page.getByRole("button", { name: /, online$/ }))
      .waitFor(LONG);
    await rowOf(bob.page, "Ada Lovelace")
      .and(bob.page.getByRole("button", { name: /, online$/ }))
      .waitFor(LONG);

    // Bob writes to her; Ada, on her list, counts it unread, in the list and the tab's title.
    await rowOf(bob.page, "Ada Lovelace").click();
    const bobsChat = bob.page.locator(".ks-m-main");
    await bobsChat.getByPlaceholder("Message Ada").fill("hi ada");
    await bobsChat.getByPlaceholder("Message Ada").press("Enter");
    await ada.page.waitForFunction(() => document.title === "(1) Ambrel", null, LONG);
    await rowOf(ada.page, "Bob Ray").locator(".ks-badge", { hasText: "1" }).waitFor();

    // Ada opens the chat: read, the title back to the name alone; her tapback and her answer reach Bob.
    await rowOf(ada.page, "Bob Ray").click();
    const adasChat = ada.page.locator(".ks-m-main");
    const hiAda = adasChat.locator(".ks-theirs", { hasText: "hi ada" });
    await hiAda.waitFor(LONG);
    await ada.page.waitForFunction(() => document.title === "Ambrel");
    await hiAda.hover();
    await hiAda.getByRole("button", { name: "React" }).click();
    await adasChat.getByRole("group", { name: "React" }).getByRole("button", { name: "Love" }).click();
    await bobsChat.locator(".ks-own", { hasText: "hi ada" }).getByRole("button", { name: "❤️ from Ada" }).waitFor(LONG);
    await adasChat.getByPlaceholder("Message Bob").fill("hello bob");
    await adasChat.getByPlaceholder("Message Bob").press("Enter");
    await bobsChat.locator(".ks-theirs", { hasText: "hello bob" }).waitFor(LONG);

    // Bob sends a picture from the composer's file picker; Ada's chat shows it decrypted.
    const png = Buffer.from(
      "iVBORw0KGgoAAAANSUhEUgAAACgAAAAeCAIAAADRv8uKAAAAKklEQVR4nO3NsQ0AAAgDoM7e7d96hg4k7KR6TkQsFovFYrFYLBaLxX/jBVhGRVqTrHVEAAAAAElFTkSuQmCC",
      "base64",
    );
    await bobsChat.locator('input[type="file"]').setInputFiles({ name: "dot.png", mimeType: "image/png", buffer: png });
    await bobsChat.getByRole("button", { name: "Send message" }).click();
    const picture = adasChat.locator(".ks-theirs .ks-pic img");
    await expect.poll(() => picture.evaluate((img: HTMLImageElement) => img.naturalWidth).catch(() => 0), LONG).toBe(40);

    // The score Ada's browser reported stands on Bob's leaderboard.
    await bob.page.getByRole("button", { name: "Leaderboard" }).click();
    const board = () => bob.page.$$eval(".ks-board-row", (rows) => rows.map((row) => row.getAttribute("aria-label")));
    await expect.poll(board, LONG).toEqual(expect.arrayContaining([expect.stringMatching(/^#1 Ada Lovelace, 4k tokens/)]));

    // After a reload Bob's chat still reads: the keys stayed with this browser.
    await bob.page.reload();
    await rowOf(bob.page, "Ada Lovelace").click();
    await bobsChat.locator(".ks-theirs", { hasText: "hello bob" }).waitFor(LONG);
    await bobsChat.locator(".ks-own", { hasText: "hi ada" }).waitFor();
    await expect(bobsChat.locator(".ks-undecryptable, .ks-locked").count()).resolves.toBe(0);

    // Ada signs out; Bob sees her offline.
    await ada.page.getByRole("button", { name: "Settings" }).click();
    await ada.page.getByRole("button", { name: "Sign out" }).click();
    await ada.page.locator(".ks-m-signin").waitFor();
    await rowOf(bob.page, "Ada Lovelace")
      .and(bob.page.getByRole("button", { name: /, offline$/ }))
      .waitFor(LONG);

    await ada.page.context().close();
    await bob.page.context().close();
    expect([...ada.errors, ...bob.errors]).toEqual([]);
  }, 240_000);
});

describe("Slack friends", () => {
  it("connects a workspace through the stand-in Slack's consent page and invites the colleagues at other companies", async () => {
    const cy = await person();
    await firstSignIn(cy.page, "cyy", "Cy Young");
    await cy.page.getByRole("button", { name: "Skip for now" }).click();
    await cy.page.getByRole("button", { name: "Settings" }).click();
    await cy.page.getByRole("region", { name: "Slack" }).getByRole("button", { name: "Connect" }).click();
    const step = cy.page.locator(".ks-m-main");
    await step.getByRole("button", { name: "Connect Slack" }).click();

    // Slack's consent page, where the stand-in server stands in for it, sends the browser back to the page.
    await cy.page.getByRole("button", { name: "Allow" }).click();
    await cy.page.getByRole("status").filter({ hasText: "Connected Cy's workspace" }).waitFor(LONG);
    expect(new URL(cy.page.url()).pathname).toBe("/");
    await step.getByRole("heading", { name: "Friends from Slack" }).waitFor();
    await step.getByText("Cy's workspace", { exact: true }).waitFor();

    // The server reads the workspace for a few seconds: part of it first, then everyone.
    await expect.poll(() => step.locator("label.ks-invite-row").count(), { timeout: 60_000 }).toBe(8);
    await expect(step.getByText("Still reading your workspace…").count()).resolves.toBe(0);
    await step.getByLabel("Invite Radia Perlman").check();
    await step.getByLabel("Invite Donald Knuth").check();
    await step.getByRole("button", { name: "Invite 2" }).click();
    await step.getByRole("status").filter({ hasText: "Invited 2" }).waitFor(LONG);
    await step.getByText("48 invites left today").waitFor();
    expect(built.app.standIns.ksd.slackMessages.map((m) => m.toName).sort()).toEqual(["Donald Knuth", "Radia Perlman"]);
    await cy.page.context().close();
    expect(cy.errors).toEqual([]);
  }, 180_000);
});
