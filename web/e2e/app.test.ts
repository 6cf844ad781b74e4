// The built page against the stand-ins in Chromium: signing in, the messenger, a reload, the tab title.

import { chromium, type Browser, type Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startAppServer, type AppServer } from "./appServer";
import { CHROMIUM, CHROMIUM_FLAGS } from "./browser";

let app: AppServer;
let browser: Browser;

beforeAll(async () => {
  app = await startAppServer();
  browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_FLAGS });
}, 120_000);

afterAll(async () => {
  await browser?.close();
  await app?.close();
});

/** A person in a browser profile of their own, failing the test on any page error. */
async function person(): Promise<{ page: Page; errors: Error[]; refused: string[] }> {
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
  const page = await context.newPage();
  const errors: Error[] = [];
  page.on("pageerror", (error) => errors.push(error));
  // What the page's Content-Security-Policy refused.
  const refused: string[] = [];
  page.on("console", (m) => m.type() === "error" && /Content Security Policy/.test(m.text()) && refused.push(m.text()));
  page.setDefaultTimeout(10_000);
  await page.goto(app.url);
  return { page, errors, refused };
}

async function devSignIn(page: Page, handle: string, name: string): Promise<void> {
  await page.getByLabel("Dev handle", { exact: true }).fill(handle);
  await page.getByLabel("Display name", { exact: true }).fill(name);
  await page.getByRole("button", { name: "Sign in with dev handle" }).click();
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
    await devSignIn(page, "ada", "Ada Lovelace");
    // A first sign-in walks through the race cards and the friends step before the messenger's list.
    await page.getByRole("button", { name: "Next" }).click();
    await page.getByRole("button", { name: "Got it" }).click();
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
    await page.goto(`${app.url}signin?token=not-a-real-token`);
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
      const answer = page.waitForResponse((r) => r.url() === new URL(path, app.url).href);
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
    await page.goto(`${app.url}i/abc123`);
    await page.locator(".ks-messenger").waitFor();
    await page.context().close();
  });

  /** How many of the ground's pixels hold ink. */
  const inked = (page: Page) =>
    page.evaluate(() => {
      const canvas = document.querySelector<HTMLCanvasElement>("canvas.page-ascii")!;
      const data = canvas.getContext("2d")!.getImageData(0, 0, canvas.width, canvas.height).data;
      let n = 0;
      for (let i = 3; i < data.length; i += 4) if (data[i] > 0) n++;
      return n;
    });
  const groundPixels = (page: Page) =>
    page.evaluate(() => document.querySelector<HTMLCanvasElement>("canvas.page-ascii")!.toDataURL());

  it("draws the ASCII field on a wide page, clears it below 720 px and starts again when wide", async () => {
    const { page, errors } = await person();
    await page.waitForTimeout(300);
    expect(await inked(page)).toBeGreaterThan(0);
    await page.setViewportSize({ width: 600, height: 800 });
    await page.waitForTimeout(200);
    expect(await inked(page)).toBe(0);
    await page.setViewportSize({ width: 1000, height: 800 });
    await page.waitForTimeout(300);
    expect(await inked(page)).toBeGreaterThan(0);
    await page.context().close();
    expect(errors).toEqual([]);
  });

  it("holds the field still under reduced motion, and a click sends no ripple", async () => {
    const context = await browser.newContext({ viewport: { width: 1200, height: 800 }, reducedMotion: "reduce" });
    const page = await context.newPage();
    await page.goto(app.url);
    await page.locator(".ks-m-signin").waitFor();
    await page.waitForTimeout(200);
    const still = await groundPixels(page);
    await page.mouse.click(60, 60);
    await page.waitForTimeout(300);
    expect(await groundPixels(page)).toBe(still);
    expect(await inked(page)).toBeGreaterThan(0);
    await context.close();
  });
});
