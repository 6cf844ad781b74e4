// Pictures made inside the harness page, handed to the chat the way a paste or a drop would, and read back.

import type { Page } from "playwright-core";

interface PictureTools {
  /** A picture of one colour, as a file of the given type (PNG by default). */
  file(w: number, h: number, name: string, colour?: string, type?: string): Promise<File>;
  /** A one-pixel GIF. */
  gif(name: string): File;
  /** Bytes of the given size and type, for the checks that never decode them. */
  bytes(size: number, name: string, type: string): File;
  paste(file: File): void;
  drop(file: File): void;
  /** The size, type and the colours at the given points of a picture. */
  read(blob: Blob, points: Array<[number, number]>): Promise<{ w: number; h: number; type: string; colours: number[][] }>;
  /** The picture the chat was last asked to send, with its name and the reply it belongs to. */
  sentPicture(): { blob: Blob; info: { name: string; w?: number; h?: number }; replyTo?: string } | null;
}

declare global {
  interface Window {
    pictureTools: PictureTools;
  }
}

const ONE_PIXEL_GIF = "R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7";

/** Puts `window.pictureTools` on the page (again after every navigation). */
export async function installPictureTools(page: Page): Promise<void> {
  await page.evaluate((gifBase64) => {
    const transfer = (file: File) => {
      const data = new DataTransfer();
      data.items.add(file);
      return data;
    };
    const input = () => document.querySelector<HTMLInputElement>("#ks-chat-input")!;
    window.pictureTools = {
      async file(w, h, name, colour = "#808080", type = "image/png") {
        const canvas = new OffscreenCanvas(w, h);
        const g = canvas.getContext("2d")!;
        g.fillStyle = colour;
        g.fillRect(0, 0, w, h);
        return new File([await canvas.convertToBlob({ type })], name, { type });
      },
      gif(name) {
        const bytes = Uint8Array.from(atob(gifBase64), (c) => c.charCodeAt(0));
        return new File([bytes], name, { type: "image/gif" });
      },
      bytes(size, name, type) {
        return new File([new Uint8Array(size)], name, { type });
      },
      paste(file) {
        input().dispatchEvent(new ClipboardEvent("paste", { clipboardData: transfer(file), bubbles: true, cancelable: true }));
      },
      drop(file) {
        const pane = document.querySelector(".ks-msgs")!;
        const dataTransfer = transfer(file);
        for (const type of ["dragenter", "dragover", "drop"]) {
          pane.dispatchEvent(new DragEvent(type, { dataTransfer, bubbles: true, cancelable: true }));
        }
      },
      async read(blob, points) {
        const bitmap = await createImageBitmap(blob);
        const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        const g = canvas.getContext("2d")!;
        g.drawImage(bitmap, 0, 0);
        const colours = points.map(([x, y]) => [...g.getImageData(x, y, 1, 1).data.slice(0, 3)]);
        return { w: bitmap.width, h: bitmap.height, type: blob.type, colours };
      },
      sentPicture() {
        const call = window.harness.h.chat.callsOf("sendImage").at(-1);
        if (!call) return null;
        const [, blob, info, replyTo] = call as [string, Blob, { name: string; w?: number; h?: number }, string?];
        return { blob, info, replyTo };
      },
    };
  }, ONE_PIXEL_GIF);
}
