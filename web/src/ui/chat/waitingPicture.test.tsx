// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useWaitingPicture, type WaitingPicture } from "./useWaitingPicture";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let made = 0;
let revoked: string[] = [];
let problems: string[] = [];
let picture: WaitingPicture;

function Holder() {
  picture = useWaitingPicture((text) => problems.push(text));
  return null;
}

const png = (name: string) => new File(["x"], name, { type: "image/png" });

beforeEach(() => {
  made = 0;
  revoked = [];
  problems = [];
  vi.stubGlobal("URL", { createObjectURL: () => `blob:${++made}`, revokeObjectURL: (url: string) => revoked.push(url) });
  root = createRoot(document.createElement("div"));
  act(() => root.render(<Holder />));
});
afterEach(() => {
  act(() => root.unmount());
  vi.unstubAllGlobals();
});

describe("useWaitingPicture", () => {
  it.each([
    ["replaced by another", () => picture.take(png("b.png"), "b.png")],
    ["dropped", () => picture.drop()],
    ["gone with the pane", () => root.unmount()],
  ])("a preview's address is released when the picture is %s", async (_name, then) => {
    await act(async () => void picture.take(png("a.png"), "a.png"));
    expect(picture.waiting?.url).toBe("blob:1");
    await act(async () => void then());
    expect(revoked).toEqual(["blob:1"]);
  });

  it("a picture that can't be sent is refused with its problem and the waiting one stays", async () => {
    await act(async () => void picture.take(png("a.png"), "a.png"));
    let taken = true;
    await act(async () => void (taken = picture.take(new File(["%PDF"], "doc.pdf", { type: "application/pdf" }), "doc.pdf")));
    expect(taken).toBe(false);
    expect(problems).toEqual(["You can send PNG, JPEG, GIF and WebP images."]);
    expect(picture.waiting?.name).toBe("a.png");
    expect(revoked).toEqual([]);
  });

  it("a size read late is applied only when the same picture still waits", async () => {
    const reads: Array<(size: { width: number; height: number; close(): void }) => void> = [];
    vi.stubGlobal("createImageBitmap", () => new Promise((done) => reads.push(done)));
    await act(async () => void picture.take(png("a.png"), "a.png"));
    await act(async () => void picture.take(png("b.png"), "b.png"));
    await act(async () => reads[0]({ width: 10, height: 20, close() {} }));
    expect([picture.waiting?.name, picture.waiting?.w]).toEqual(["b.png", undefined]);
    await act(async () => reads[1]({ width: 30, height: 40, close() {} }));
    expect(picture.waiting).toMatchObject({ name: "b.png", w: 30, h: 40 });
  });
});
