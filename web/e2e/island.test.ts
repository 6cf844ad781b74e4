import { describe, expect, it } from "vitest";
import type { Mode } from "../src/store";
import { bridgeCalls, classes, measure, mount, settle, useBrowser } from "./browser";

const browser = useBrowser();

describe("the island's size", () => {
  it("rests as the notch and tells the shell once", async () => {
    const page = await browser.page();
    await mount(page, { view: "Island" });
    const box = await measure(page, ".ks-island");
    expect([box.width, box.height, box.radii]).toEqual([
      200,
      37,
      { topLeft: "0px", topRight: "0px", bottomLeft: "10px", bottomRight: "10px" },
    ]);
    expect(await bridgeCalls(page, "setIslandSize")).toEqual([[200, 37]]);
    expect(await classes(page, ".ks-root")).toEqual(["ks-root"]);
  });
});
