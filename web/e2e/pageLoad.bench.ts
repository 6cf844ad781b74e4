// The built page's first load in headless Chromium with a cold cache: time to the sign-in card's first paint
// (median of 5) and the gzip bytes of the scripts it loads before the chat module is asked for.
// Run: npx tsx web/e2e/pageLoad.bench.ts

import { readFileSync } from "node:fs";
import { gzipSync } from "node:zlib";
import { chromium } from "playwright-core";
import { startAppServer } from "./appServer";
import { CHROMIUM, CHROMIUM_FLAGS } from "./browser";

const RUNS = 5;

async function main(): Promise<void> {
  const app = await startAppServer();
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_FLAGS });
  const paints: number[] = [];
  let scriptBytes = 0;
  try {
    for (let run = 0; run < RUNS; run++) {
      const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
      const page = await context.newPage();
      const scripts = new Set<string>();
      page.on("request", (r) => {
        if (r.resourceType() === "script") scripts.add(new URL(r.url()).pathname);
      });
      await page.goto(app.url);
      await page.locator(".ks-m-signin").waitFor();
      // The paint after the card is in the page: two animation frames.
      const painted = await page.evaluate(
        () =>
          new Promise<number>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now())))),
      );
      const fcp = await page.evaluate(() => performance.getEntriesByName("first-contentful-paint")[0]?.startTime ?? null);
      paints.push(fcp ?? painted);
      if (run === 0) {
        if ([...scripts].some((p) => /\/chat-/.test(p))) throw new Error("the chat module loaded before sign-in");
        for (const path of scripts) scriptBytes += gzipSync(readFileSync(`${app.dist}${path}`)).length;
      }
      await context.close();
    }
  } finally {
    await browser.close();
    await app.close();
  }
  paints.sort((a, b) => a - b);
  console.log(
    `first paint of the sign-in card, median of ${RUNS}: ${paints[2].toFixed(0)} ms (all: ${paints.map((p) => p.toFixed(0)).join(", ")})`,
  );
  console.log(`script before the chat module: ${(scriptBytes / 1024).toFixed(1)} KiB gzip`);
}

await main();
