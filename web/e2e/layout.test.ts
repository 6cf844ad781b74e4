import { mkdirSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { useBrowser } from "./browser";
import { SCENES, VIEWPORTS } from "./harness/scenes";

const browser = useBrowser();
/** Where each scene's picture goes, for a person to look through: the build folder, out of the tree. */
const SCREENS = new URL("../../build/screens/", import.meta.url).pathname;

const fileName = (scene: string) =>
  scene
    .replace(/[^a-z0-9]+/gi, "-")
    .replace(/^-|-$/g, "")
    .toLowerCase();

describe.each(VIEWPORTS)("at $name width ($width × $height)", (viewport) => {
  it.each(SCENES.map((scene) => scene.name))("%s is laid out cleanly", async (name) => {
    const page = await browser.page({ width: viewport.width, height: viewport.height });
    await page.evaluate((n) => window.harness.play(n), name);
    mkdirSync(`${SCREENS}${viewport.name}`, { recursive: true });
    await page.screenshot({ path: `${SCREENS}${viewport.name}/${fileName(name)}.png` });
    expect(await page.evaluate(() => window.harness.layoutFaults(document.body))).toEqual([]);
  });
});
