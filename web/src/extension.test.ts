import { afterEach, describe, expect, it, vi } from "vitest";
import { extensionBrowser, offerExtension, type NavigatorLike } from "./extension";

const settings = vi.hoisted(() => ({ extensionUrl: null as string | null }));
vi.mock("./config", () => ({ config: settings }));

const WEBKIT = "AppleWebKit/537.36 (KHTML, like Gecko)";
const CHROME = `Mozilla/5.0 (Windows NT 10.0; Win64; x64) ${WEBKIT} Chrome/131.0.0.0 Safari/537.36`;
const FIREFOX = "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:133.0) Gecko/20100101 Firefox/133.0";
const SAFARI = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 Version/18.0 Safari/605.1.15";
const ANDROID = `Mozilla/5.0 (Linux; Android 10; K) ${WEBKIT} Chrome/131.0.0.0 Mobile Safari/537.36`;
const IPHONE = "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 CriOS/131.0 Safari/604.1";
const IPAD = "Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X) AppleWebKit/605.1.15 EdgiOS/131.0 Safari/605.1.15";

const hints = (mobile: boolean, ...brands: string[]) => ({ brands: brands.map((brand) => ({ brand })), mobile });

describe("extensionBrowser", () => {
  it.each<[string, NavigatorLike | null, string | null]>([
    ["no navigator", null, null],
    ["Chrome", { userAgent: CHROME }, "Chrome"],
    ["Chrome by client hints alone", { userAgent: "Mozilla/5.0", userAgentData: hints(false, "Chromium") }, "Chrome"],
    ["Vivaldi, which says Chrome", { userAgent: `${CHROME} Vivaldi/7.0` }, "Chrome"],
    ["Edge", { userAgent: `${CHROME} Edg/131.0.0.0` }, "Edge"],
    ["Edge by brand", { userAgent: CHROME, userAgentData: hints(false, "Chromium", "Microsoft Edge") }, "Edge"],
    ["Opera", { userAgent: `${CHROME} OPR/115.0.0.0` }, "Opera"],
    ["Opera by brand", { userAgent: CHROME, userAgentData: hints(false, "Chromium", "Opera") }, "Opera"],
    ["Brave by its navigator member", { userAgent: CHROME, brave: {} }, "Brave"],
    ["Brave by brand", { userAgent: CHROME, userAgentData: hints(false, "Chromium", "Brave") }, "Brave"],
    ["Firefox", { userAgent: FIREFOX }, null],
    ["Safari", { userAgent: SAFARI }, null],
    ["Chrome on Android", { userAgent: ANDROID }, null],
    ["Chrome on an iPhone", { userAgent: IPHONE }, null],
    ["Edge on an iPad", { userAgent: IPAD }, null],
    ["client hints saying mobile", { userAgent: CHROME, userAgentData: hints(true, "Chromium") }, null],
  ])("%s", (_, nav, name) => {
    expect(extensionBrowser(nav)).toBe(name);
  });
});

describe("offerExtension", () => {
  afterEach(() => {
    settings.extensionUrl = null;
    vi.unstubAllGlobals();
  });

  it("offers it only with a store listing, outside the shell, in a browser that can add it", () => {
    const chrome = { userAgent: CHROME };
    expect(offerExtension(chrome)).toBe(false);

    settings.extensionUrl = "https://store.example/detail/ambrel/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
    expect(offerExtension(chrome)).toBe(true);
    expect(offerExtension({ userAgent: FIREFOX })).toBe(false);

    vi.stubGlobal("window", { ambrelDesktop: { onSnapshot: () => () => {} } });
    expect(offerExtension(chrome)).toBe(false);
  });
});
