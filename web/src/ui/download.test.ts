import { describe, expect, it } from "vitest";
import { appDownload, computerOs, type DownloadNavigator } from "./download";

const MAC = "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.5 Safari/605.1.15";
const WINDOWS = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0 Safari/537.36";
const LINUX = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0 Safari/537.36";
const IPHONE = "Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 Mobile/15E148";
const ANDROID = "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 Chrome/126.0 Mobile Safari/537.36";

describe("computerOs", () => {
  it.each<[string, DownloadNavigator | null, "mac" | "windows" | null]>([
    ["no navigator", null, null],
    ["a Mac", { userAgent: MAC, maxTouchPoints: 0 }, "mac"],
    ["an iPad calling itself a Mac", { userAgent: MAC, maxTouchPoints: 5 }, null],
    ["Windows", { userAgent: WINDOWS }, "windows"],
    ["Windows with client hints saying mobile", { userAgent: WINDOWS, userAgentData: { mobile: true } }, null],
    ["Linux", { userAgent: LINUX }, null],
    ["an iPhone", { userAgent: IPHONE }, null],
    ["Android", { userAgent: ANDROID }, null],
  ])("%s", (_name, nav, os) => {
    expect(computerOs(nav)).toBe(os);
  });
});

describe("appDownload", () => {
  const server = { siteUrl: null, ksdUrl: "https://ksd.test" };
  const site = { siteUrl: "https://ambrel.test", ksdUrl: "https://ksd.test" };
  it.each([
    ["a Mac with the site", { userAgent: MAC }, site, "Get Ambrel for Mac", "https://ambrel.test/install?downloading=mac"],
    ["a Mac from the server", { userAgent: MAC }, server, "Get Ambrel for Mac", "https://ksd.test/download"],
    [
      "Windows with the site",
      { userAgent: WINDOWS },
      site,
      "Get Ambrel for Windows",
      "https://ambrel.test/install?downloading=windows",
    ],
    ["Windows from the server", { userAgent: WINDOWS }, server, "Get Ambrel for Windows", "https://ksd.test/download/windows"],
    [
      "an iPad Mac with the site",
      { userAgent: MAC, maxTouchPoints: 5 },
      site,
      "Get it on your Mac or PC",
      "https://ambrel.test/install",
    ],
    ["Linux from the server", { userAgent: LINUX }, server, "Get it on your Mac or PC", "https://ksd.test/download"],
  ])("%s", (_name, nav, settings, label, href) => {
    expect(appDownload(nav, settings)).toEqual({ label, href });
  });
});
