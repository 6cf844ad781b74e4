import { renderToString } from "react-dom/server";
import { afterEach, describe, expect, it, vi } from "vitest";
import { readViewport } from "./hooks";
import { RestButton } from "./RestButton";

afterEach(() => vi.unstubAllGlobals());

describe("useStore", () => {
  it("fails with a clear message without a store above", () => {
    expect(() => renderToString(<RestButton />)).toThrow("Ambrel components need <Island store={…}/> above them");
  });
});

describe("readViewport", () => {
  it.each<[string, unknown, boolean, { width: number; height: number }]>([
    ["no window at all", undefined, false, { width: 1280, height: 800 }],
    [
      "a browser window",
      { innerWidth: 390, innerHeight: 844, screen: { availWidth: 1, availHeight: 1 } },
      false,
      { width: 390, height: 844 },
    ],
    [
      "the shell: the screen's available area",
      { innerWidth: 420, innerHeight: 37, screen: { availWidth: 1920, availHeight: 1040 } },
      true,
      { width: 1920, height: 1040 },
    ],
    [
      "the shell on a screen reporting zero",
      { innerWidth: 420, innerHeight: 37, screen: { availWidth: 0, availHeight: 0 } },
      true,
      { width: 1280, height: 800 },
    ],
    ["the shell on a screen reporting nothing", { innerWidth: 420, innerHeight: 37 }, true, { width: 1280, height: 800 }],
  ])("%s", (_name, page, desktop, viewport) => {
    vi.stubGlobal("window", page);
    expect(readViewport(desktop)).toEqual(viewport);
  });
});
