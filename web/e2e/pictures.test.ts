import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { settle, useBrowser } from "./browser";
import { openChat, ROOM } from "./chatPage";
import { installPictureTools } from "./pagePictures";

const browser = useBrowser();
const ONE_PIXEL_PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==",
  "base64",
);
const IRIS = [0x5b, 0x3f, 0xd9];
const GREY = [0x80, 0x80, 0x80];

async function chat(count = 3): Promise<Page> {
  const page = await browser.page({ width: 600, height: 600 });
  await openChat(page, count, { height: 560 });
  await installPictureTools(page);
  return page;
}

/** Waits until the waiting picture's pixel size has been read. */
const sizeRead = (page: Page) => page.waitForSelector(".ks-attach img[width]");

/** Pastes a picture of one colour into the composer and waits until its size has been read. */
async function pastePicture(page: Page, w: number, h: number, name = "cat.png") {
  await page.evaluate(async ([pw, ph, n]) => window.pictureTools.paste(await window.pictureTools.file(pw, ph, n)), [
    w,
    h,
    name,
  ] as const);
  await sizeRead(page);
}

const toast = (page: Page) => page.evaluate(() => window.harness.store.getState().toast);
const sentPicture = (page: Page, points: Array<[number, number]> = []) =>
  page.evaluate(async (at) => {
    const sent = window.pictureTools.sentPicture();
    if (!sent) return null;
    return { info: sent.info, replyTo: sent.replyTo, ...(await window.pictureTools.read(sent.blob, at)) };
  }, points);

/** Near enough to a colour, allowing for the shapes' shadow and smoothing. */
function near(colour: number[], expected: number[]): boolean {
  return colour.every((c, i) => Math.abs(c - expected[i]) <= 24);
}

describe("the composer's pictures", () => {
  it("a pasted picture waits with its size, goes with the reply, and its text follows as a message of its own", async () => {
    const page = await chat();
    await page.hover('[data-msg="m1"] .ks-react-at');
    await page.click('[data-msg="m1"] .ks-reply-btn');
    await page.focus("#ks-chat-input");
    await pastePicture(page, 300, 200);
    const preview = page.locator(".ks-attach", { has: page.locator('[aria-label="Remove image"]') });
    expect(await preview.textContent()).toContain("Press Enter to send");
    await page.keyboard.type("look");
    expect(await preview.textContent()).toContain("Sends with your message");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => window.harness.h.chat.sent.length > 0);
    const sent = await sentPicture(page);
    expect(sent).toMatchObject({ info: { name: "cat.png", w: 300, h: 200 }, replyTo: "$e1", type: "image/png" });
    expect(await page.evaluate(() => window.harness.h.chat.sent)).toEqual([{ roomId: ROOM, text: "look" }]);
    expect(await page.$('[aria-label="Remove image"]')).toBeNull();
    expect(await page.$(".ks-replying")).toBeNull();
  });

  it("Enter with a waiting picture and no text sends the picture alone; Escape removes a waiting picture instead", async () => {
    const page = await chat();
    await page.focus("#ks-chat-input");
    await pastePicture(page, 40, 30);
    await page.keyboard.press("Escape");
    expect(await page.$('[aria-label="Remove image"]')).toBeNull();
    await pastePicture(page, 40, 30, "dog.png");
    await page.click('[aria-label="Send message"]');
    await settle(page);
    expect((await sentPicture(page))?.info.name).toBe("dog.png");
    expect(await page.evaluate(() => window.harness.h.chat.sent)).toEqual([]);
  });

  it.each([
    ["a 12 MB PNG", 12 * 1024 * 1024, "image/png", "Images can be up to 10 MB."],
    ["a PDF", 1000, "application/pdf", "You can send PNG, JPEG, GIF and WebP images."],
  ])("%s dropped on the pane is refused with a toast and nothing waits", async (_name, size, type, text) => {
    const page = await chat();
    await page.evaluate(([n, t]) => window.pictureTools.drop(window.pictureTools.bytes(n, "file", t)), [size, type] as const);
    await settle(page);
    expect(await toast(page)).toBe(text);
    expect(await page.$('[aria-label="Remove image"]')).toBeNull();
    expect(await page.$(".ks-dropzone")).toBeNull();
  });

  it("a drag carrying files shows the drop zone until it has left every part of the pane", async () => {
    const page = await chat();
    const drag = (type: string, selector: string) =>
      page.$eval(
        selector,
        (el, t) => {
          const dataTransfer = new DataTransfer();
          dataTransfer.items.add(new File(["x"], "a.png", { type: "image/png" }));
          el.dispatchEvent(new DragEvent(t, { dataTransfer, bubbles: true, cancelable: true }));
        },
        type,
      );
    await drag("dragenter", ".ks-msgs");
    await drag("dragenter", ".ks-compose");
    await drag("dragleave", ".ks-msgs");
    await settle(page);
    expect((await page.textContent(".ks-dropzone"))?.trim()).toBe("Drop an image to send it to Ann");
    await drag("dragleave", ".ks-compose");
    await settle(page);
    expect(await page.$(".ks-dropzone")).toBeNull();
  });

  it("the + menu's Image opens the file picker, whose picture waits", async () => {
    const page = await chat();
    await page.click('[aria-label="Attach"]');
    const items = await page.locator('.ks-plus-menu [role="menuitem"]').allTextContents();
    expect(items.map((t) => t.trim())).toEqual(["Image", "Screenshot", "Voice memo"]);
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click('[role="menuitem"]:has-text("Image")')]);
    await chooser.setFiles({ name: "dot.png", mimeType: "image/png", buffer: ONE_PIXEL_PNG });
    await page.waitForSelector('[aria-label="Remove image"]');
    expect(await page.$(".ks-plus-menu")).toBeNull();
  });

  it("a waiting GIF's thumbnail doesn't open the editor; a PNG's does", async () => {
    const page = await chat();
    await page.evaluate(() => window.pictureTools.paste(window.pictureTools.gif("wave.gif")));
    await page.waitForSelector('[aria-label="Remove image"]');
    expect(await page.$('[aria-label="Mark up image"]')).toBeNull();
    await pastePicture(page, 40, 30);
    await page.click('[aria-label="Mark up image"]');
    await page.waitForSelector('[role="dialog"][aria-label="Mark up the picture"]');
  });
});

/** Opens the editor on the waiting picture and waits until the picture is on the stage. */
async function openEditor(page: Page) {
  await page.click('[aria-label="Mark up image"]');
  await page.waitForSelector(".ks-mk-canvas");
  await settle(page);
}

/** Drags on the stage between two points given as fractions of the shown picture. */
async function drag(page: Page, from: [number, number], to: [number, number]) {
  const box = (await page.locator(".ks-mk-canvas").boundingBox())!;
  const at = ([fx, fy]: [number, number]) => [box.x + fx * box.width, box.y + fy * box.height] as const;
  await page.mouse.move(...at(from));
  await page.mouse.down();
  await page.mouse.move(...at(to), { steps: 8 });
  await page.mouse.up();
}

async function finishEditor(page: Page) {
  await page.click(".ks-mk-done");
  await page.waitForSelector(".ks-markup", { state: "detached" });
  await sizeRead(page);
}

const undoEnabled = (page: Page) => page.isEnabled('[aria-label="Undo"]');

describe("the markup editor", () => {
  it("strokes land where they were drawn, and the picture goes as a PNG of its own size", async () => {
    const page = await chat();
    await pastePicture(page, 1000, 800);
    await openEditor(page);
    await drag(page, [0.25, 0.5], [0.75, 0.5]);
    await page.keyboard.press("r");
    await drag(page, [0.1, 0.1], [0.3, 0.3]);
    await finishEditor(page);
    await page.focus("#ks-chat-input");
    await page.keyboard.press("Enter");
    await settle(page);
    const sent = await sentPicture(page, [
      [500, 400],
      [200, 80],
      [100, 700],
      [200, 160],
    ]);
    expect(sent).toMatchObject({ w: 1000, h: 800, type: "image/png", info: { name: "cat.png", w: 1000, h: 800 } });
    const [stroke, boxEdge, untouched, insideBox] = sent!.colours;
    expect(near(stroke, IRIS)).toBe(true);
    expect(near(boxEdge, IRIS)).toBe(true);
    expect(untouched).toEqual(GREY);
    expect(insideBox).toEqual(GREY);
  });

  it("a click with the box adds nothing and with the pen a dot; reopening keeps the strokes undoable", async () => {
    const page = await chat();
    await pastePicture(page, 400, 300);
    await openEditor(page);
    await page.keyboard.press("r");
    await drag(page, [0.5, 0.5], [0.5, 0.5]);
    expect(await undoEnabled(page)).toBe(false);
    await page.keyboard.press("Shift+P");
    await drag(page, [0.5, 0.5], [0.5, 0.5]);
    await drag(page, [0.2, 0.2], [0.4, 0.2]);
    expect(await page.getAttribute('[aria-label="Pen"]', "aria-pressed")).toBe("true");
    await finishEditor(page);
    await openEditor(page);
    expect(await page.isEnabled('[aria-label="Clear drawing"]')).toBe(true);
    await page.click('[aria-label="Undo"]');
    await page.click('[aria-label="Undo"]');
    expect(await undoEnabled(page)).toBe(false);
    // Cancel leaves the marked-up picture waiting as it was.
    await page.click("text=Cancel");
    await page.waitForSelector(".ks-markup", { state: "detached" });
    await openEditor(page);
    expect(await undoEnabled(page)).toBe(true);
  });

  it("Done with no strokes hands a JPEG file back untouched", async () => {
    const page = await chat();
    await page.evaluate(async () =>
      window.pictureTools.paste(await window.pictureTools.file(300, 200, "photo.jpg", "#808080", "image/jpeg")),
    );
    await sizeRead(page);
    await openEditor(page);
    await finishEditor(page);
    await page.focus("#ks-chat-input");
    await page.keyboard.press("Enter");
    await settle(page);
    expect(
      await page.evaluate(() => {
        const sent = window.pictureTools.sentPicture()!;
        return { file: sent.blob instanceof File, name: sent.info.name, type: sent.blob.type };
      }),
    ).toEqual({ file: true, name: "photo.jpg", type: "image/jpeg" });
  });

  it.each([
    ["Ctrl+P keeps the box", "Control+p", "Box"],
    ["A picks the arrow", "a", "Arrow"],
  ])("keys on the editor: %s", async (_name, key, tool) => {
    const page = await chat();
    await pastePicture(page, 100, 50);
    await openEditor(page);
    await page.keyboard.press("r");
    await page.keyboard.press(key);
    expect(await page.getAttribute(`[aria-label="${tool}"]`, "aria-pressed")).toBe("true");
    await page.keyboard.press("Escape");
    await page.waitForSelector(".ks-markup", { state: "detached" });
    // Escape stopped at the editor: the picture still waits.
    expect(await page.$('[aria-label="Remove image"]')).not.toBeNull();
  });

  it("a picture of 100 × 50 is shown enlarged only twice, at 200 × 100, and Ctrl+Z undoes", async () => {
    const page = await chat();
    await pastePicture(page, 100, 50);
    await openEditor(page);
    const canvas = (await page.locator(".ks-mk-canvas").boundingBox())!;
    expect({ w: canvas.width, h: canvas.height }).toEqual({ w: 200, h: 100 });
    await drag(page, [0.2, 0.5], [0.8, 0.5]);
    expect(await undoEnabled(page)).toBe(true);
    await page.keyboard.press("Control+z");
    expect(await undoEnabled(page)).toBe(false);
  });

  it("a picture that can't be decoded says so; Done stays disabled and Cancel works", async () => {
    const page = await chat();
    await page.evaluate(() => window.pictureTools.paste(window.pictureTools.bytes(64, "broken.png", "image/png")));
    await page.click('[aria-label="Mark up image"]');
    await page.waitForSelector("text=Can't open this picture");
    expect(await page.isDisabled(".ks-mk-done")).toBe(true);
    await page.click("text=Cancel");
    await page.waitForSelector(".ks-markup", { state: "detached" });
    expect(await page.$('[aria-label="Remove image"]')).not.toBeNull();
  });

  it("a picture that can't be encoded leaves the editor open with its strokes, and says why on the console", async () => {
    const page = await chat();
    await pastePicture(page, 200, 100);
    await openEditor(page);
    await drag(page, [0.2, 0.5], [0.8, 0.5]);
    const toBlob = await page.evaluateHandle(() => {
      const original = HTMLCanvasElement.prototype.toBlob;
      HTMLCanvasElement.prototype.toBlob = function (done: BlobCallback) {
        done(null);
      };
      return original;
    });
    try {
      const logged = page.waitForEvent("console", {
        predicate: (message) => message.type() === "error" && message.text().startsWith("markup:"),
      });
      await page.click(".ks-mk-done");
      expect((await logged).text()).toContain("Couldn't save the picture");
      await page.waitForFunction(() => document.querySelector(".ks-mk-done")?.textContent === "Done");
    } finally {
      await toBlob.evaluate((original) => (HTMLCanvasElement.prototype.toBlob = original));
    }
    expect(await page.$(".ks-markup")).not.toBeNull();
    expect(await undoEnabled(page)).toBe(true);
    expect(await page.isEnabled(".ks-mk-done")).toBe(true);
  });

  it("a 6000 × 3000 picture goes at 4096 × 2048", async () => {
    const page = await chat();
    await pastePicture(page, 6000, 3000, "wide.png");
    await openEditor(page);
    await drag(page, [0.5, 0.5], [0.6, 0.5]);
    await finishEditor(page);
    await page.focus("#ks-chat-input");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => window.pictureTools.sentPicture() !== null);
    expect(await sentPicture(page)).toMatchObject({ w: 4096, h: 2048, info: { w: 4096, h: 2048 } });
    // Encoding a picture this size takes seconds on a slow machine.
  }, 90_000);
});

/** Makes the page's display capture answer with a stream of a 640 × 360 red canvas, or fail with `failure`. */
async function stubCapture(page: Page, failure?: { name: string }) {
  await page.evaluate((fail) => {
    const state = window as unknown as { shotTracks: MediaStreamTrack[] };
    state.shotTracks = [];
    navigator.mediaDevices.getDisplayMedia = async () => {
      if (fail) throw new DOMException("stubbed", fail.name);
      const canvas = document.createElement("canvas");
      canvas.width = 640;
      canvas.height = 360;
      const g = canvas.getContext("2d")!;
      const paint = () => {
        g.fillStyle = "#ff0000";
        g.fillRect(0, 0, 640, 360);
      };
      paint();
      const stream = canvas.captureStream(5);
      const timer = setInterval(paint, 50);
      stream.getVideoTracks()[0].addEventListener("ended", () => clearInterval(timer));
      state.shotTracks = stream.getTracks();
      return stream;
    };
  }, failure);
}

describe("screenshots", () => {
  it("one frame of the stubbed screen opens in the editor, brings the window back, and goes as a named PNG", async () => {
    const page = await chat();
    await stubCapture(page);
    const windows = () => page.evaluate(() => window.harness.bridge.callsOf("openWindow").length);
    const before = await windows();
    await page.click('[aria-label="Attach"]');
    await page.click('[role="menuitem"]:has-text("Screenshot")');
    await page.waitForSelector(".ks-mk-canvas");
    expect(await windows()).toBe(before + 1);
    expect(
      await page.evaluate(() => (window as unknown as { shotTracks: MediaStreamTrack[] }).shotTracks.map((t) => t.readyState)),
    ).toEqual(["ended"]);
    await finishEditor(page);
    await page.focus("#ks-chat-input");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => window.pictureTools.sentPicture() !== null);
    const sent = await sentPicture(page, [[320, 180]]);
    expect(sent?.info.name).toMatch(/^Screenshot \d{4}-\d\d-\d\d at \d\d\.\d\d\.\d\d\.png$/);
    expect(sent).toMatchObject({ w: 640, h: 360, type: "image/png" });
    expect(sent?.colours[0]).toEqual([255, 0, 0]);
  });

  it.each([
    ["a cancelled picker shows nothing", "NotAllowedError", null],
    ["a failed capture says so", "InvalidStateError", "Couldn't take a screenshot."],
  ])("%s", async (_name, error, text) => {
    const page = await chat();
    await stubCapture(page, { name: error });
    await page.click('[aria-label="Attach"]');
    await page.click('[role="menuitem"]:has-text("Screenshot")');
    await settle(page);
    expect(await toast(page)).toBe(text);
    expect(await page.$(".ks-markup")).toBeNull();
  });
});
