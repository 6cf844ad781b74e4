// The built page served with both stand-ins and one Chromium, for a test file of its own: started before the file's
// tests, ended after them.

import { chromium, type Browser } from "playwright-core";
import { afterAll, beforeAll } from "vitest";
import { startAppServer, type AppServer } from "./appServer";
import { CHROMIUM, CHROMIUM_FLAGS } from "./browser";

export interface BuiltPage {
  readonly app: AppServer;
  readonly browser: Browser;
}

export function useBuiltPage(): BuiltPage {
  let app: AppServer | undefined;
  let browser: Browser | undefined;
  beforeAll(async () => {
    app = await startAppServer();
    browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_FLAGS });
  }, 120_000);
  afterAll(async () => {
    await browser?.close();
    await app?.close();
  });
  return {
    get app() {
      if (!app) throw new Error("the app server is not started yet");
      return app;
    },
    get browser() {
      if (!browser) throw new Error("the browser is not started yet");
      return browser;
    },
  };
}
