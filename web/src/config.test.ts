import { describe, expect, it } from "vitest";
import { config, LOCAL_KSD_URL, readConfig } from "./config";

describe("readConfig", () => {
  it("without settings talks to the server on this machine and offers nothing extra", () => {
    expect(readConfig({})).toEqual({
      ksdUrl: "http://127.0.0.1:8787",
      devLogin: false,
      extensionUrl: null,
      siteUrl: null,
    });
    expect(readConfig({ VITE_KSD_URL: "", VITE_SITE_URL: "", VITE_EXTENSION_URL: "" })).toEqual(readConfig({}));
  });

  it("takes the settings, without trailing slashes on the addresses", () => {
    expect(
      readConfig({
        VITE_KSD_URL: "https://api.example//",
        VITE_DEV_LOGIN: "1",
        VITE_EXTENSION_URL: "https://store.example/ext/",
        VITE_SITE_URL: "https://site.example/",
      }),
    ).toEqual({
      ksdUrl: "https://api.example",
      devLogin: true,
      extensionUrl: "https://store.example/ext/",
      siteUrl: "https://site.example",
    });
  });

  it.each(["true", "yes", "0", " 1", ""])("the development sign-in stays off for %j", (value) => {
    expect(readConfig({ VITE_DEV_LOGIN: value }).devLogin).toBe(false);
  });

  it.each([
    ["http://127.0.0.1:41234", "http://127.0.0.1:41234"],
    ["https://dev.example/base//", "https://dev.example/base"],
    ["javascript:alert(1)", "https://api.example"],
    ["file:///etc/passwd", "https://api.example"],
    ["127.0.0.1:41234", "https://api.example"],
    ["", "https://api.example"],
    [null, "https://api.example"],
    [41234, "https://api.example"],
  ])("the server the shell names, %j, goes before the build's when it is a web address", (shell, ksdUrl) => {
    expect(readConfig({ VITE_KSD_URL: "https://api.example" }, shell).ksdUrl).toBe(ksdUrl);
  });

  it("is read once from the build", () => {
    expect(config.ksdUrl).toBe(LOCAL_KSD_URL);
  });
});
