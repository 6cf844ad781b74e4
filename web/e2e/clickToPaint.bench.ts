// Click to paint of the built page in headless Chromium, signed in, for the figures beside the desktop window's:
// 20 clicks on the side list's sound button, each timed from the press's own timestamp to the frame after the one
// that shows it (two animation frames), the first click apart. Run: npx tsx web/e2e/clickToPaint.bench.ts

import { chromium } from "playwright-core";
import { startAppServer } from "./appServer";
import { CHROMIUM, CHROMIUM_FLAGS } from "./browser";

const CLICKS = 20;

async function main(): Promise<void> {
  const app = await startAppServer();
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_FLAGS });
  try {
    const page = await (await browser.newContext({ viewport: { width: 960, height: 680 } })).newPage();
    await page.goto(app.url);
    await page.getByLabel("Dev handle", { exact: true }).fill("clicks");
    await page.getByLabel("Display name", { exact: true }).fill("Clicks");
    await page.getByRole("button", { name: "Sign in with dev handle" }).click();
    await page.getByRole("heading", { name: "Save your recovery key" }).waitFor({ timeout: 60_000 });
    await page.evaluate(() => {
      const times: number[] = [];
      (window as unknown as { clickTimes: number[] }).clickTimes = times;
      document.addEventListener(
        "pointerdown",
        (event) => {
          const pressed = event.timeStamp;
          requestAnimationFrame(() => requestAnimationFrame(() => times.push(performance.now() - pressed)));
        },
        true,
      );
    });
    const button = page.locator('button[aria-label="Mute sounds"], button[aria-label="Turn sounds on"]');
    const box = (await button.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    for (let click = 0; click <= CLICKS; click++) {
      await page.mouse.down();
      await page.mouse.up();
      await page.waitForTimeout(300);
    }
    const times = await page.evaluate(() => (window as unknown as { clickTimes: number[] }).clickTimes);
    const rest = times.slice(1).sort((a, b) => a - b);
    console.log(
      JSON.stringify({
        first_ms: +times[0]!.toFixed(1),
        median_ms: +rest[Math.floor(rest.length / 2)]!.toFixed(1),
        clicks_ms: times.slice(1).map((t) => +t.toFixed(1)),
      }),
    );
  } finally {
    await browser.close();
    await app.close();
  }
}

await main();
