import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { Handoff, State } from "../src/store";
import { mount, settle, useBrowser } from "./browser";

const browser = useBrowser();

const KEY = "EsTc LW2K PGiF wKEo";

/** A recovery view over a signed-in store in the given encryption state; `held` is the key this browser keeps. */
async function view(name: string, patch: Partial<State>, held: string | null = null): Promise<Page> {
  const page = await browser.page();
  await mount(page, { view: name, bridge: false });
  await page.evaluate(
    ([p, k]) => {
      window.harness.h.chat.held = k;
      window.harness.set(p);
    },
    [patch, held] as const,
  );
  await settle(page);
  return page;
}

const texts = (page: Page, selector: string) => page.$$eval(selector, (nodes) => nodes.map((n) => n.textContent?.trim() ?? ""));
const chatCalls = (page: Page, name: string) =>
  page.evaluate((n) => window.harness.h.chat.calls.filter(([c]) => c === n).map(([, ...args]) => args), name);

describe("the hand-off line", () => {
  it.each<[Handoff, string, string[]]>([
    ["asking", "Asked. Open Ambrel on another device and tap Allow.", []],
    ["opening", "Unlocking your earlier messages…", []],
    ["declined", "Your other device said Not me.", ["Ask again"]],
    ["idle", "A device you're signed in on can send them.", ["Ask your other devices"]],
  ])("while %s reads its text", async (handoff, text, buttons) => {
    const page = await view("RecoveryEnterStep", { e2ee: { kind: "needs-key" }, handoff });
    expect(await texts(page, ".ks-handoff .ks-sub")).toEqual([text]);
    expect(await texts(page, ".ks-handoff button")).toEqual(buttons);
    expect(await page.getAttribute(".ks-handoff [data-icon]", "data-icon")).toBe(
      handoff === "asking" || handoff === "opening" ? "key" : "lock",
    );
  });

  it("shows only while earlier messages are locked here", async () => {
    const page = await view("RecoveryEnterStep", { e2ee: { kind: "ready", backup: true }, handoff: "declined" });
    expect(await page.$(".ks-handoff")).toBeNull();
  });
});

describe("the onboarding steps", () => {
  it("the new key: its texts, the key box, Copy and I've saved it", async () => {
    const page = await view("RecoveryNewStep", { e2ee: { kind: "new-key", recoveryKey: KEY } });
    expect(await texts(page, ".ks-title")).toEqual(["Save your recovery key"]);
    expect(await texts(page, ".ks-subtitle")).toEqual([
      "Your chats are end-to-end encrypted. When you sign in somewhere new, tap Allow here and your chats come along. Keep this key for when there's no device to tap. Nobody can recover it for you, Ambrel included.",
    ]);
    expect(await texts(page, ".ks-key")).toEqual([KEY]);
    expect(await page.getAttribute(".ks-key", "aria-label")).toBe("Recovery key");
    await page.click(".ks-key");
    expect(await page.evaluate(() => getSelection()?.toString())).toBe(KEY);
    expect(await texts(page, ".ks-row-inline button")).toEqual(["Copy", "I've saved it"]);
  });

  it("entering a key: the button waits for text, hands it over as typed, and reads Restoring… meanwhile", async () => {
    const page = await view("RecoveryEnterStep", { e2ee: { kind: "needs-key" }, handoff: "idle" });
    expect(await texts(page, ".ks-title")).toEqual(["See your earlier messages"]);
    expect(await texts(page, ".ks-subtitle")).toEqual([
      "New messages work already. For earlier ones, tap Allow on a device you're signed in on, or enter your recovery key.",
    ]);
    const submit = "form button[type=submit]";
    expect(await page.isDisabled(submit)).toBe(true);
    await page.fill(".ks-key-input", "   \n ");
    expect(await page.isDisabled(submit)).toBe(true);
    await page.fill(".ks-key-input", ` ${KEY} `);
    expect(await page.isDisabled(submit)).toBe(false);
    expect(await page.getAttribute(".ks-key-input", "placeholder")).toMatch(/^Es\S\S \S{4}…$/);
    await page.click(submit);
    await settle(page);
    expect(await chatCalls(page, "enterRecoveryKey")).toEqual([[` ${KEY} `]]);
    await page.evaluate(() => window.harness.set({ recovery: { busy: true, error: null } }));
    await settle(page);
    expect(await texts(page, submit)).toEqual(["Restoring…"]);
    expect(await page.isDisabled(submit)).toBe(true);
    expect(await page.isDisabled("text=Not now")).toBe(true);
    await page.evaluate(() => window.harness.set({ recovery: { busy: false, error: "That recovery key doesn't match." } }));
    await settle(page);
    expect(await texts(page, "[role=alert].ks-error")).toEqual(["That recovery key doesn't match."]);
    expect(await page.isDisabled("text=Not now")).toBe(false);
  });
});

describe("Settings' encryption section", () => {
  it.each<[State["e2ee"], string, string | null]>([
    [{ kind: "ready", backup: true }, "On · backed up", null],
    [{ kind: "ready", backup: false }, "On", null],
    [{ kind: "new-key", recoveryKey: KEY }, "On · save your recovery key", null],
    [{ kind: "needs-key" }, "On · earlier messages locked here", null],
    [{ kind: "checking" }, "Setting up…", null],
    [
      { kind: "off", reason: "This browser keeps no databases." },
      "Not available in this browser",
      "This browser keeps no databases.",
    ],
    [{ kind: "error", message: "The key backup could not be read." }, "Couldn't set up", "The key backup could not be read."],
  ])("%j reads %s", async (e2ee, status, fine) => {
    const page = await view("EncryptionSettings", { e2ee, handoff: "idle" }, KEY);
    expect(await texts(page, ".ks-tag")).toEqual([status]);
    const colour = await page.$eval(".ks-tag", (n) => (n as HTMLElement).style.color);
    expect(colour).toBe(e2ee.kind === "ready" ? "var(--ks-green)" : "var(--ks-grey)");
    const fines = await texts(page, ".ks-fine");
    expect(fines.filter((t) => t !== "Or enter your recovery key.")).toEqual(fine ? [fine] : []);
    const shows = e2ee.kind === "ready" || e2ee.kind === "new-key";
    expect(await page.$("text=Show recovery key")).toEqual(shows ? expect.anything() : null);
    expect((await page.$(".ks-handoff")) !== null).toBe(e2ee.kind === "needs-key");
    if (e2ee.kind === "needs-key") {
      expect(fines).toContain("Or enter your recovery key.");
      expect(await page.getAttribute(".ks-key-input", "style")).toContain("height: 52px");
      expect(await page.getAttribute("form button[type=submit]", "class")).toBe("ks-pill");
    }
  });

  it("shows and hides the held key, and offers nothing without one", async () => {
    const page = await view("EncryptionSettings", { e2ee: { kind: "ready", backup: true } }, KEY);
    expect(await page.getAttribute(".ks-setting-btn", "aria-expanded")).toBe("false");
    await page.click(".ks-setting-btn");
    expect(await texts(page, ".ks-setting-btn")).toEqual(["Hide recovery key"]);
    expect(await page.getAttribute(".ks-setting-btn", "aria-expanded")).toBe("true");
    expect(await texts(page, ".ks-key")).toEqual([KEY]);
    expect(await texts(page, ".ks-pill")).toEqual(["Copy"]);
    await page.click(".ks-setting-btn");
    expect(await page.$(".ks-key")).toBeNull();
    const none = await view("EncryptionSettings", { e2ee: { kind: "ready", backup: true } }, null);
    expect(await none.$(".ks-setting-btn")).toBeNull();
  });
});
