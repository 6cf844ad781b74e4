// Helpers of the browser tests: a fresh Chromium per file, the harness page, and readings of what it shows.

import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium, type BrowserContext, type Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, inject } from "vitest";
import type { ShapeBox } from "../src/desktop";
import { islandWindow } from "../src/ui/islandWindow";
import type { MountOptions } from "./harness/main";

export const CHROMIUM = "/usr/bin/chromium";
export const CHROMIUM_FLAGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
];

/** For waits (`expect.poll`, an element's): the longest a state may take on a busy machine, a guard against hangs. */
export const WAIT = { timeout: 20_000, interval: 20 };

export interface Viewport {
  width: number;
  height: number;
}

/**
 * Starts one browser for the test file, with a fresh profile and one harness page that every test reuses:
 * each test sets the viewport and motion it needs and mounts its view afresh. `args` are flags of this file's own.
 */
export function useBrowser({ args = [] }: { args?: string[] } = {}): {
  page(viewport?: Viewport, options?: { reducedMotion?: boolean }): Promise<Page>;
} {
  let context: BrowserContext | null = null;
  let shared: Page | null = null;
  let failure: Error | null = null;
  let profile = "";
  beforeAll(async () => {
    profile = mkdtempSync(join(tmpdir(), "ambrel-chromium-"));
    context = await chromium.launchPersistentContext(profile, {
      executablePath: CHROMIUM,
      headless: true,
      args: [...CHROMIUM_FLAGS, ...args],
      viewport: { width: 1280, height: 800 },
    });
    shared = context.pages()[0] ?? (await context.newPage());
    shared.on("pageerror", (error) => {
      failure ??= error;
    });
    await shared.goto(inject("harnessUrl"));
    await shared.waitForFunction(() => window.harness !== undefined);
    // A missing element fails the test by name instead of at the test's time limit; a busy machine stays well
    // inside this.
    shared.setDefaultTimeout(WAIT.timeout);
  });
  afterEach(() => {
    const error = failure;
    failure = null;
    if (error) throw error;
  });
  afterAll(async () => {
    await context?.close();
    rmSync(profile, { recursive: true, force: true });
  });
  return {
    async page(viewport = { width: 1280, height: 800 }, { reducedMotion = true } = {}) {
      if (!shared) throw new Error("the browser has not started");
      await shared.setViewportSize(viewport);
      // Sizes are read at rest: without motion the island has its new size at once.
      await shared.emulateMedia({ reducedMotion: reducedMotion ? "reduce" : "no-preference" });
      await shared.mouse.move(0, 0);
      return shared;
    },
  };
}

/** Mounts a view on the harness page. */
export async function mount(page: Page, options: MountOptions): Promise<void> {
  await page.evaluate((o) => window.harness.mount(o), options);
}

/** Waits for the store's answers and a painted frame. */
export async function settle(page: Page): Promise<void> {
  await page.evaluate(() => window.harness.settle());
}

export interface Measured {
  width: number;
  height: number;
  /** Computed bottom-left and bottom-right radii, top-left and top-right. */
  radii: { topLeft: string; topRight: string; bottomLeft: string; bottomRight: string };
  classes: string[];
}

/** The element's laid-out size, its corner radii and its classes. */
export async function measure(page: Page, selector: string): Promise<Measured> {
  return page.$eval(selector, (node) => {
    const rect = node.getBoundingClientRect();
    const style = getComputedStyle(node);
    return {
      width: rect.width,
      height: rect.height,
      radii: {
        topLeft: style.borderTopLeftRadius,
        topRight: style.borderTopRightRadius,
        bottomLeft: style.borderBottomLeftRadius,
        bottomRight: style.borderBottomRightRadius,
      },
      classes: [...node.classList],
    };
  });
}

/** The element's classes. */
export async function classes(page: Page, selector: string): Promise<string[]> {
  return page.$eval(selector, (node) => [...node.classList]);
}

/** Computed style properties of the element. */
export async function computed(page: Page, selector: string, properties: string[]): Promise<Record<string, string>> {
  return page.$eval(
    selector,
    (node, names) => {
      const style = getComputedStyle(node);
      return Object.fromEntries(names.map((name) => [name, style.getPropertyValue(name)]));
    },
    properties,
  );
}

/** The window the island asks the shell for around a shape of this size (not a sheet), and the shape in it. */
export function windowAround(width: number, height: number): [number, number, ShapeBox] {
  const size = islandWindow({ width, height, radius: 0, sheet: false });
  return [size.width, size.height, size.shape];
}

/** What the page asked the fake shell with one command, each call as its arguments. */
export async function bridgeCalls(page: Page, command: string): Promise<unknown[][]> {
  return page.evaluate((name) => window.harness.bridge.callsOf(name), command);
}
