// Recording voice notes with Chromium's fake microphone: the composer's microphone, the recording bar and its
// live waveform, and the voice-reply shortcut on an alert and in the messenger.

import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { mount, settle, useBrowser } from "./browser";

// A fake microphone that plays a tone, granted without asking.
const browser = useBrowser({ args: ["--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream"] });
const ROOM = "!room-ann";
const MIC = 'button[aria-label="Record a voice note for Ann"]';
/** Long enough to be a note (the store sends nothing under 600 ms) and to read "0:02" on the clock. */
const TWO_SECONDS = "Recording, 0:02";
/** A recording long enough to be sent as a note. */
const NOTE_MS = 800;

/** Mounts a view with the real recorder and the page's glue, Ann as a friend, and the page's streams kept. */
async function withAnn(page: Page, view: string, options: { layout?: "island" | "messenger"; bridge?: boolean } = {}) {
  await mount(page, { view, realMic: true, attachDocument: true, props: { pane: true }, ...options });
  await page.evaluate(() => {
    const h = window.harness;
    h.h.live.hello({ friends: [h.fixtures.friendLive("ann", { displayName: "Ann Lee" })] });
    // Every microphone stream the recorder opens, so a test can see that it was let go.
    const streams: MediaStream[] = [];
    (window as unknown as { streams: MediaStream[] }).streams = streams;
    const media = navigator.mediaDevices;
    const open = media.getUserMedia.bind(media);
    media.getUserMedia = async (constraints) => {
      const stream = await open(constraints);
      streams.push(stream);
      return stream;
    };
  });
  await settle(page);
}

/** Ann's chat open in the pane. */
async function chat(): Promise<Page> {
  const page = await browser.page({ width: 600, height: 600 });
  await withAnn(page, "ChatView");
  await page.evaluate(() => window.harness.store.openChat("ann"));
  await settle(page);
  return page;
}

/** A message from Ann that alerts, on the island (its banner up) or in the messenger (no banner there). */
async function alertFromAnn(page: Page): Promise<void> {
  await page.evaluate((room) => {
    const h = window.harness;
    const message = {
      id: "m1",
      kind: "text" as const,
      text: "call me?",
      own: false,
      ts: Date.now(),
      pending: false,
      failed: false,
    };
    h.h.chat.events.messages(room, [message]);
    h.h.chat.events.unread(room, 1);
    h.h.chat.events.incoming(room, message);
  }, ROOM);
  await settle(page);
}

const waitForClock = (page: Page, label: string) =>
  page.waitForFunction((l) => document.querySelector(".ks-rec-time")?.getAttribute("aria-label") === l, label, {
    timeout: 20_000,
  });

/** Waits until the microphone has recorded enough for a note. */
const waitForNote = (page: Page) =>
  page.waitForFunction((ms) => window.harness.store.recordingElapsed >= ms, NOTE_MS, { timeout: 20_000 });

const recording = (page: Page) => page.evaluate(() => window.harness.store.getState().recording);

/** The notes handed to the chat service, with what their audio decodes to. */
async function sent(page: Page) {
  return page.evaluate(async () => {
    const calls = window.harness.h.chat.callsOf("sendVoice") as Array<
      [string, { blob: Blob; mimetype: string; duration: number; waveform: number[] }]
    >;
    return Promise.all(
      calls.map(async ([room, note]) => {
        const bytes = await note.blob.arrayBuffer();
        const audio = await new OfflineAudioContext(1, 1, 48_000).decodeAudioData(bytes.slice(0));
        return {
          room,
          type: note.mimetype,
          bytes: bytes.byteLength,
          duration: note.duration,
          bars: note.waveform.length,
          loudest: Math.max(...note.waveform),
          seconds: audio.duration,
        };
      }),
    );
  });
}

/**
 * The rooms the notes were handed to, their audio left alone: a short note on a busy machine may hold too little
 * audio to decode, which the checks of a note's audio (a two-second one) cover.
 */
const sentTo = (page: Page) => page.evaluate(() => window.harness.h.chat.callsOf("sendVoice").map(([room]) => room as string));

const waitForSent = (page: Page, count: number) =>
  page.waitForFunction((n) => window.harness.h.chat.callsOf("sendVoice").length === n, count, { timeout: 20_000 });

/** Whether every microphone track the page opened has stopped. */
const micReleased = (page: Page) =>
  page.evaluate(() =>
    (window as unknown as { streams: MediaStream[] }).streams.every((s) => s.getTracks().every((t) => t.readyState === "ended")),
  );

describe("recording a voice note in the chat", () => {
  it("a tap on the microphone records: the bar replaces the composer, its waveform follows the tone, and send sends it", async () => {
    const page = await chat();
    await page.click(MIC);
    await page.waitForSelector(".ks-recording");
    expect(await page.isHidden("#ks-chat-input")).toBe(true);
    await waitForClock(page, TWO_SECONDS);

    const wave = await page.$eval(".ks-wave-live", (node) => ({
      width: node.clientWidth,
      heights: [...node.children].map((bar) => parseFloat((bar as HTMLElement).style.height)),
    }));
    expect(wave.heights).toHaveLength(Math.min(90, Math.max(8, Math.floor(wave.width / 5))));
    expect(Math.max(...wave.heights)).toBeGreaterThan(8);
    expect(wave.heights.every((h) => h >= 8 && h <= 100)).toBe(true);

    await page.click('button[aria-label="Send voice note"]');
    await waitForSent(page, 1);
    const [note] = await sent(page);
    expect(note.room).toBe(ROOM);
    expect(note.type).toMatch(/^audio\//);
    expect(note.duration).toBeGreaterThanOrEqual(1500);
    expect(note.seconds).toBeGreaterThan(1);
    expect([note.bars, note.loudest]).toEqual([48, 1]);
    await page.waitForSelector("#ks-chat-input", { state: "visible" });
    expect(await page.$(MIC)).not.toBeNull();
    expect(await micReleased(page)).toBe(true);
  });

  it("holding the microphone and letting go sends the note without the send button", async () => {
    const page = await chat();
    const box = (await (await page.$(MIC))!.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await waitForNote(page);
    await page.mouse.up();
    await waitForSent(page, 1);
    expect(await recording(page)).toBeNull();
    expect(await sentTo(page)).toEqual([ROOM]);
  });

  it.each([
    ["Enter sends it", "Enter", 1],
    ["Escape throws it away", "Escape", 0],
    ["the cancel button throws it away", "cancel", 0],
  ] as const)("after a tap, %s and lets go of the microphone", async (_name, end, count) => {
    const page = await chat();
    await page.click(MIC);
    await waitForNote(page);
    if (end === "cancel") await page.click('button[aria-label="Cancel voice note"]');
    else await page.keyboard.press(end);
    await page.waitForSelector("#ks-chat-input", { state: "visible" });
    if (count > 0) await waitForSent(page, count);
    await settle(page);
    expect(await page.evaluate(() => window.harness.h.chat.callsOf("sendVoice").length)).toBe(count);
    // The composer comes back with the focus in its input, ready to type.
    await page.waitForFunction(() => document.activeElement?.id === "ks-chat-input");
    // Escape went to the recording, not to the chat: the chat stays open.
    expect(await page.evaluate(() => window.harness.store.getState().mode)).toBe("chat");
    await page.waitForFunction(
      () =>
        (window as unknown as { streams: MediaStream[] }).streams.every((s) =>
          s.getTracks().every((t) => t.readyState === "ended"),
        ),
      undefined,
      { timeout: 10_000 },
    );
  });
});

describe("the voice-reply shortcut", () => {
  /** Ann's alert up on the island, with the page's glue listening. */
  async function island(): Promise<Page> {
    const page = await browser.page({ width: 1280, height: 800 });
    await withAnn(page, "Island");
    await alertFromAnn(page);
    expect(await page.evaluate(() => window.harness.store.getState().mode)).toBe("message");
    return page;
  }

  it.each([
    ["letting go of M sends the note to the alert's friend", "KeyM"],
    ["letting go of Ctrl ends the hold too", "Control"],
    ["letting go of Alt ends the hold too", "Alt"],
  ] as const)("%s, and the banner folds at once", async (_name, letGo) => {
    const page = await island();
    await page.keyboard.down("Control");
    await page.keyboard.down("Alt");
    await page.keyboard.down("KeyM");
    await page.waitForSelector('.ks-banner .ks-alert-rec[aria-label="Recording a voice reply to Ann"]');
    expect(await page.$("#ks-banner-input")).toBeNull();
    await waitForNote(page);
    await page.keyboard.up(letGo);
    await waitForSent(page, 1);
    for (const key of ["KeyM", "Alt", "Control"].filter((k) => k !== letGo)) await page.keyboard.up(key);
    expect(await sentTo(page)).toEqual([ROOM]);
    expect(await page.evaluate(() => window.harness.store.getState().mode)).toBe("rest");
    expect(await micReleased(page)).toBe(true);
  });

  it("a quick press is a tap: nothing is sent and the alert stays up", async () => {
    const page = await island();
    await page.keyboard.down("Control");
    await page.keyboard.down("Alt");
    await page.keyboard.press("KeyM");
    await page.keyboard.up("Alt");
    await page.keyboard.up("Control");
    await page.waitForFunction(() => window.harness.store.getState().recording === null);
    await settle(page);
    expect(await page.evaluate(() => window.harness.h.chat.callsOf("sendVoice").length)).toBe(0);
    expect(await page.evaluate(() => window.harness.store.getState().mode)).toBe("message");
    expect(await page.$("#ks-banner-input")).not.toBeNull();
  });

  it("AltGr+M, which the browser reports as Ctrl+Alt, types into the reply and starts nothing", async () => {
    const page = await island();
    await page.focus("#ks-banner-input");
    const pressed = await page.evaluate(() => {
      const press = (altGraph: boolean) => {
        const event = new KeyboardEvent("keydown", {
          code: "KeyM",
          key: altGraph ? "µ" : "m",
          ctrlKey: true,
          altKey: true,
          modifierAltGraph: altGraph,
          bubbles: true,
          cancelable: true,
        } as KeyboardEventInit);
        let reachedInput = false;
        const input = document.getElementById("ks-banner-input")!;
        const see = () => (reachedInput = true);
        input.addEventListener("keydown", see);
        input.dispatchEvent(event);
        input.removeEventListener("keydown", see);
        return { reachedInput, prevented: event.defaultPrevented };
      };
      return press(true);
    });
    expect(pressed).toEqual({ reachedInput: true, prevented: false });
    await settle(page);
    expect(await recording(page)).toBeNull();
  });

  it("with no alert up and none in the last 30 s, the shortcut does nothing and the key press goes no further", async () => {
    const page = await browser.page({ width: 1280, height: 800 });
    await withAnn(page, "Island");
    await page.evaluate(() => {
      const seen: string[] = [];
      (window as unknown as { seen: string[] }).seen = seen;
      document.addEventListener("keydown", (e) => seen.push(e.code));
    });
    await page.keyboard.down("Control");
    await page.keyboard.down("Alt");
    await page.keyboard.press("KeyM");
    await page.keyboard.up("Alt");
    await page.keyboard.up("Control");
    await settle(page);
    expect(await page.evaluate(() => (window as unknown as { seen: string[] }).seen)).toEqual(["ControlLeft", "AltLeft"]);
    expect(await recording(page)).toBeNull();
  });
});

describe("the voice-reply pill in the messenger", () => {
  it.each([
    ["a wide page shows the hint", 1280, true],
    ["a page 520 px wide hides it", 520, false],
  ] as const)("floats at the bottom centre while the shortcut is held; %s", async (_name, width, hint) => {
    const page = await browser.page({ width, height: 700 });
    await withAnn(page, "Messenger", { layout: "messenger", bridge: false });
    await alertFromAnn(page);
    await page.keyboard.down("Control");
    await page.keyboard.down("Alt");
    await page.keyboard.down("KeyM");
    await page.waitForSelector(".ks-voice-pill");
    expect(await page.textContent(".ks-voice-pill-to")).toBe("To Ann");
    const pill = await page.$eval(".ks-voice-pill", (node) => {
      const box = node.getBoundingClientRect();
      const hintNode = node.querySelector(".ks-rec-hint")!;
      return {
        width: box.width,
        centre: box.left + box.width / 2,
        bottom: innerHeight - box.bottom,
        hint: getComputedStyle(hintNode).display !== "none",
        hintText: hintNode.textContent,
      };
    });
    expect(pill.width).toBe(Math.min(460, width - 32));
    expect(pill.centre).toBe(width / 2);
    expect(pill.bottom).toBe(24);
    expect([pill.hint, pill.hintText]).toEqual([hint, "Let go of Ctrl+Alt+M to send · Esc cancels"]);
    await waitForNote(page);
    await page.keyboard.up("KeyM");
    await page.keyboard.up("Alt");
    await page.keyboard.up("Control");
    await waitForSent(page, 1);
    expect(await sentTo(page)).toEqual([ROOM]);
    expect(await page.$(".ks-voice-pill")).toBeNull();
  });
});
