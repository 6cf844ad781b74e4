import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { mount, settle, useBrowser } from "./browser";

const browser = useBrowser();

const note = (duration: number, waveform: number[] = []) => ({ mxc: "mxc://hs/n", mimetype: "audio/wav", duration, waveform });

/** Voice notes whose audio is `seconds` of silent WAV made in the page, or a failure the store reports. */
async function notes(page: Page, list: ReturnType<typeof note>[], audio: { seconds: number } | { fails: "gone" | "network" }) {
  await page.setViewportSize({ width: 600, height: 400 });
  await mount(page, { view: "VoiceNotes", props: { notes: list } });
  await page.evaluate(async (a) => {
    const chat = window.harness.h.chat as unknown as { voiceUrl: () => Promise<string> };
    if ("fails" in a) {
      chat.voiceUrl = async () => {
        throw a.fails === "gone" ? window.harness.fixtures.gone() : new Error("offline");
      };
      return;
    }
    const url = URL.createObjectURL(window.harness.fixtures.wav(a.seconds));
    chat.voiceUrl = async () => url;
  }, audio);
  await settle(page);
}

const labels = (page: Page) => page.$$eval(".ks-voice-play", (nodes) => nodes.map((n) => n.getAttribute("aria-label")));
const times = (page: Page) => page.$$eval(".ks-voice-time", (nodes) => nodes.map((n) => n.textContent));

describe("a voice note's bubble", () => {
  it("shows 28 low bars without a waveform and the sender's length until the audio reports its own", async () => {
    const page = await browser.page();
    await notes(page, [note(0)], { seconds: 3 });
    const heights = await page.$$eval(".ks-wave > span", (nodes) => nodes.map((n) => (n as HTMLElement).style.height));
    expect(heights).toEqual(new Array(28).fill("28%"));
    expect(await times(page)).toEqual(["0:00"]);
    await page.click(".ks-voice-play");
    await page.waitForFunction(() => document.querySelector(".ks-wave")?.getAttribute("aria-label") === "Voice note, 0:03");
    await page.waitForFunction(() => document.querySelector(".ks-voice-play")?.getAttribute("aria-label") === "Pause voice note");
  });

  it("plays one note at a time: starting the second pauses the first", async () => {
    const page = await browser.page();
    await notes(page, [note(5000), note(5000)], { seconds: 5 });
    const buttons = await page.$$(".ks-voice-play");
    await buttons[0].click();
    await page.waitForFunction(() => document.querySelector(".ks-voice-play")?.getAttribute("aria-label") === "Pause voice note");
    await buttons[1].click();
    await page.waitForFunction(
      () => document.querySelectorAll(".ks-voice-play")[1]?.getAttribute("aria-label") === "Pause voice note",
    );
    expect(await labels(page)).toEqual(["Play voice note", "Pause voice note"]);
  });

  it("seeks to where the waveform is clicked and draws the bars before it as played", async () => {
    const page = await browser.page();
    await notes(page, [note(4000, [0.2, 0.4, 0.6, 0.8])], { seconds: 4 });
    const wave = (await page.$(".ks-wave"))!;
    const box = (await wave.boundingBox())!;
    await page.mouse.click(box.x + box.width * 0.75, box.y + box.height / 2);
    await page.waitForFunction(() => document.querySelectorAll(".ks-wave > span.ks-played").length >= 21);
    const time = Number((await times(page))[0]!.split(":")[1]);
    expect(time).toBeGreaterThanOrEqual(3);
  });

  it.each([
    ["an expired note can't be pressed again", "gone", "Voice note expired", true],
    ["a note that did not load offers a retry", "network", "Couldn't load · Retry", false],
  ] as const)("%s", async (_name, fails, text, disabled) => {
    const page = await browser.page();
    await notes(page, [note(2000)], { fails });
    await page.click(".ks-voice-play");
    await page.waitForSelector(".ks-voice-error");
    expect(await page.textContent(".ks-voice-error")).toBe(text);
    expect(await page.$eval(".ks-voice-error", (b) => (b as HTMLButtonElement).disabled)).toBe(disabled);
    expect(await page.$eval(".ks-voice-play", (b) => (b as HTMLButtonElement).disabled)).toBe(disabled);
  });
});
