// @vitest-environment jsdom
import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import { useTestRoot } from "../../test/reactRoot";
import { AttachMenu } from "./AttachMenu";

const dom = useTestRoot();

const plus = () => dom.host.querySelector<HTMLButtonElement>('[aria-label="Attach"]')!;
const items = () => [...dom.host.querySelectorAll('[role="menuitem"]')].map((b) => b.textContent?.trim());

describe("AttachMenu", () => {
  it("with only Image offered, + opens the image picker at once", () => {
    const onImage = vi.fn();
    act(() => dom.root.render(<AttachMenu onImage={onImage} />));
    act(() => plus().click());
    expect(onImage).toHaveBeenCalledOnce();
    expect(dom.host.querySelector('[role="menu"]')).toBeNull();
  });

  it.each([
    ["Screenshot and Voice memo", true, true, ["Image", "Screenshot", "Voice memo"]],
    ["no screenshots here", false, true, ["Image", "Voice memo"]],
  ])("with %s it toggles a menu; a choice closes it and runs", (_name, shot, voice, listed) => {
    const chosen: string[] = [];
    act(() =>
      dom.root.render(
        <AttachMenu
          onImage={() => chosen.push("image")}
          onScreenshot={shot ? () => chosen.push("screenshot") : undefined}
          onVoice={voice ? () => chosen.push("voice") : undefined}
        />,
      ),
    );
    act(() => plus().click());
    expect(items()).toEqual(listed);
    expect(plus().className).toContain("ks-open");
    act(() => dom.host.querySelectorAll<HTMLButtonElement>('[role="menuitem"]')[listed.length - 1].click());
    expect(chosen).toEqual(["voice"]);
    expect(dom.host.querySelector('[role="menu"]')).toBeNull();
  });

  it("a press outside or Escape closes the open menu, and that Escape goes no further", () => {
    act(() => dom.root.render(<AttachMenu onImage={() => {}} onVoice={() => {}} />));
    act(() => plus().click());
    act(() => document.body.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true })));
    expect(dom.host.querySelector('[role="menu"]')).toBeNull();
    act(() => plus().click());
    const outside = vi.fn();
    document.addEventListener("keydown", outside);
    act(() => {
      plus().dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    });
    document.removeEventListener("keydown", outside);
    expect(dom.host.querySelector('[role="menu"]')).toBeNull();
    expect(outside).not.toHaveBeenCalled();
  });
});
