// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ChatImage } from "../../chat/messages";
import { ImageGone } from "../../media";
import type { AppStore } from "../../store";
import { StoreContext } from "../hooks";
import { ChatPicture, pictureBox } from "./ChatPicture";
import { Lightbox } from "./Lightbox";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;
let host: HTMLElement | null = null;

async function mount(node: React.ReactNode, store: Partial<AppStore> = {}): Promise<HTMLElement> {
  const el = document.createElement("div");
  document.body.append(el);
  host = el;
  root = createRoot(el);
  await act(async () => root!.render(<StoreContext.Provider value={store as AppStore}>{node}</StoreContext.Provider>));
  return el;
}

const shown = (): HTMLElement => host!;

afterEach(() => {
  act(() => root?.unmount());
  host?.remove();
  root = null;
  host = null;
});

describe("pictureBox", () => {
  it.each([
    ["1600 × 1200 in the island", { w: 1600, h: 1200 }, 200, { width: 200, height: 150 }],
    ["100 × 1000 in the island", { w: 100, h: 1000 }, 200, { width: 22, height: 220 }],
    ["a small picture is never enlarged", { w: 50, h: 40 }, 280, { width: 50, height: 40 }],
    ["no size: at least 120 × 90", {}, 280, { minWidth: 120, minHeight: 90, maxWidth: 280, maxHeight: 308 }],
  ])("%s", (_name, size, max, box) => {
    expect(pictureBox(size, max)).toEqual(box);
  });
});

describe("ChatPicture", () => {
  const image: ChatImage = { mxc: "mxc://hs/abc", mimetype: "image/png", name: "cat.png", w: 1600, h: 1200 };
  const button = () => shown().querySelector("button")!;

  it("opens the viewer on the fetched address and name", async () => {
    const opened: string[] = [];
    await mount(<ChatPicture image={image} max={280} dim={false} onOpen={(url, name) => opened.push(`${url} ${name}`)} />, {
      imageUrl: async () => "blob:cat",
    });
    expect(button().getAttribute("aria-label")).toBe("Open cat.png");
    expect(shown().querySelector("img")!.getAttribute("src")).toBe("blob:cat");
    act(() => button().click());
    expect(opened).toEqual(["blob:cat cat.png"]);
  });

  it("shows its own picture while sending without asking the store", async () => {
    const imageUrl = vi.fn();
    await mount(<ChatPicture image={{ ...image, mxc: "", localUrl: "blob:mine" }} max={280} dim onOpen={() => {}} />, {
      imageUrl,
    });
    expect(imageUrl).not.toHaveBeenCalled();
    expect(button().className).toBe("ks-pic ks-dim");
    expect(shown().querySelector("img")!.getAttribute("src")).toBe("blob:mine");
  });

  it.each([
    ["an expired picture stays disabled", new ImageGone(), "Image expired", true],
    ["a failed fetch offers a retry", new Error("offline"), "Couldn't load this image · Retry", false],
  ])("%s", async (_name, error, text, disabled) => {
    await mount(<ChatPicture image={image} max={280} dim={false} onOpen={() => {}} />, { imageUrl: () => Promise.reject(error) });
    expect([button().className, button().textContent, button().disabled]).toEqual(["ks-pic ks-pic-missing", text, disabled]);
  });

  it("a retry asks again", async () => {
    const imageUrl = vi.fn().mockRejectedValueOnce(new Error("offline")).mockResolvedValueOnce("blob:cat");
    await mount(<ChatPicture image={image} max={280} dim={false} onOpen={() => {}} />, { imageUrl });
    await act(async () => button().click());
    expect(imageUrl).toHaveBeenCalledTimes(2);
    expect(shown().querySelector("img")!.getAttribute("src")).toBe("blob:cat");
  });

  it("ignores an answer for the picture it showed before", async () => {
    let answerFirst: (url: string) => void = () => {};
    const imageUrl = vi.fn((shown: ChatImage) =>
      shown.mxc === "mxc://hs/abc" ? new Promise<string>((done) => (answerFirst = done)) : Promise.resolve("blob:dog"),
    );
    const store = { imageUrl } as Partial<AppStore> as AppStore;
    await mount(<ChatPicture image={image} max={280} dim={false} onOpen={() => {}} />, store);
    await act(async () =>
      root!.render(
        <StoreContext.Provider value={store}>
          <ChatPicture image={{ ...image, mxc: "mxc://hs/dog", name: "dog.png" }} max={280} dim={false} onOpen={() => {}} />
        </StoreContext.Provider>,
      ),
    );
    await act(async () => answerFirst("blob:cat"));
    expect(shown().querySelector("img")!.getAttribute("src")).toBe("blob:dog");
  });
});

describe("Lightbox", () => {
  it.each([
    ["cat.png", "cat.png"],
    ["../../.profile", "profile"],
    ["C:\\Windows\\evil.png", "evil.png"],
  ])("saves %j under %j", async (name, saved) => {
    await mount(<Lightbox url="blob:x" name={name} onClose={() => {}} />);
    expect(shown().querySelector("a")!.getAttribute("download")).toBe(saved);
    expect(shown().querySelector('[role="dialog"]')!.getAttribute("aria-label")).toBe(name);
  });

  it("closes on Escape, which goes no further, and on a click beside the picture but not on it", async () => {
    const closed = vi.fn();
    const page = vi.fn();
    document.addEventListener("keydown", page);
    await mount(<Lightbox url="blob:x" name="cat.png" onClose={closed} />);
    expect(document.activeElement?.textContent).toBe("Close");
    act(() => shown().querySelector("img")!.click());
    expect(closed).not.toHaveBeenCalled();
    act(() => shown().querySelector<HTMLElement>(".ks-lightbox")!.click());
    act(() => void document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true })));
    expect(closed).toHaveBeenCalledTimes(2);
    expect(page).not.toHaveBeenCalled();
    document.removeEventListener("keydown", page);
  });
});
