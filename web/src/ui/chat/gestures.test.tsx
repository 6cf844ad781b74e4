// @vitest-environment jsdom
import { act, useRef } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { HOLD_MS, useLongPress } from "./useLongPress";
import { useSwipeToReply } from "./useSwipeToReply";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLElement;

function mount(node: React.ReactNode) {
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  act(() => root.render(node));
}

beforeEach(() => vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance", "Date"] }));
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.useRealTimers();
});

function pointer(target: Element, type: string, x: number, y: number, pointerType = "touch") {
  target.dispatchEvent(
    new PointerEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, pointerId: 1, pointerType }),
  );
}

describe("useSwipeToReply", () => {
  const replies: string[] = [];
  function List() {
    const list = useRef<HTMLDivElement>(null);
    const reply = useRef((id: string) => void replies.push(id));
    useSwipeToReply(list, reply, true);
    return (
      <div className="ks-msgs" ref={list}>
        <div className="ks-bubble-wrap" data-msg="theirs" data-swipe="theirs">
          <div className="ks-bubble">hi</div>
        </div>
        <div className="ks-bubble-wrap" data-msg="own" data-swipe="own">
          <div className="ks-bubble">hello</div>
        </div>
        <div className="ks-bubble-wrap" data-msg="pending">
          <div className="ks-bubble">sending</div>
        </div>
      </div>
    );
  }
  const wrap = (id: string) => document.querySelector<HTMLElement>(`[data-msg="${id}"]`)!;
  const bubble = (id: string) => wrap(id).querySelector(".ks-bubble")!;

  beforeEach(() => {
    replies.length = 0;
    mount(<List />);
  });

  it.each([
    ["40 px released doesn't reply", "theirs", [[40, 0]], "pointerup", "40", []],
    ["60 px released replies, the bubble moved 57.2", "theirs", [[60, 0]], "pointerup", "57.2", ["theirs"]],
    ["200 px moves the bubble only 84", "theirs", [[200, 0]], "pointerup", "84", ["theirs"]],
    ["60 px cancelled doesn't reply", "theirs", [[60, 0]], "pointercancel", "57.2", []],
    [
      "8 sideways and 30 down scrolls, and never swipes",
      "theirs",
      [
        [8, 30],
        [80, 30],
      ],
      "pointerup",
      null,
      [],
    ],
    ["your own message swiped right does nothing", "own", [[60, 0]], "pointerup", null, []],
    ["your own message swiped left replies", "own", [[-60, 0]], "pointerup", "-57.2", ["own"]],
    ["a message without a swipe doesn't move", "pending", [[60, 0]], "pointerup", null, []],
    [
      "moving back past the start keeps it at rest",
      "theirs",
      [
        [30, 0],
        [-30, 0],
      ],
      "pointerup",
      "0",
      [],
    ],
  ] as const)("a finger: %s", (_name, id, moves, end, offset, replied) => {
    pointer(bubble(id), "pointerdown", 100, 100);
    for (const [dx, dy] of moves) pointer(bubble(id), "pointermove", 100 + dx, 100 + dy);
    expect(wrap(id).style.getPropertyValue("--ks-swipe") || null).toBe(offset);
    expect(wrap(id).hasAttribute("data-armed")).toBe(offset !== null && Math.abs(Number(offset)) >= 56);
    pointer(bubble(id), end, 0, 0);
    expect(replies).toEqual(replied);
    expect(wrap(id).style.getPropertyValue("--ks-swipe")).toBe("");
    expect(wrap(id).hasAttribute("data-dragging")).toBe(false);
  });

  it("swallows the tap that ends a finger swipe for 400 ms", () => {
    const clicks: number[] = [];
    bubble("theirs").addEventListener("click", () => clicks.push(performance.now()));
    pointer(bubble("theirs"), "pointerdown", 100, 100);
    pointer(bubble("theirs"), "pointermove", 160, 100);
    pointer(bubble("theirs"), "pointerup", 160, 100);
    bubble("theirs").dispatchEvent(new MouseEvent("click", { bubbles: true }));
    vi.advanceTimersByTime(400);
    bubble("theirs").dispatchEvent(new MouseEvent("click", { bubbles: true }));
    expect(clicks).toHaveLength(1);
  });

  function wheel(target: Element, deltaX: number, deltaY = 0, more: WheelEventInit = {}): boolean {
    const event = new WheelEvent("wheel", { bubbles: true, cancelable: true, deltaX, deltaY, ...more });
    target.dispatchEvent(event);
    return event.defaultPrevented;
  }

  it("a trackpad swipe that reaches 56 and stops replies 120 ms later; a flick within 350 ms does nothing", () => {
    // Natural scrolling: the fingers moving right give a negative horizontal delta.
    for (let i = 0; i < 3; i++) expect(wheel(bubble("theirs"), -20)).toBe(true);
    expect(wrap("theirs").style.getPropertyValue("--ks-swipe")).toBe("57.2");
    vi.advanceTimersByTime(119);
    expect(replies).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(replies).toEqual(["theirs"]);
    expect(wheel(bubble("theirs"), -20)).toBe(true);
    expect(wrap("theirs").style.getPropertyValue("--ks-swipe")).toBe("");
    vi.advanceTimersByTime(350);
    expect(wheel(bubble("theirs"), -20)).toBe(true);
    expect(wrap("theirs").style.getPropertyValue("--ks-swipe")).toBe("20");
  });

  it.each([
    ["a vertical scroll", -20, 30, {}],
    ["a pinch", -20, 0, { ctrlKey: true }],
    ["away from the middle", 20, 0, {}],
  ])("a trackpad's %s is left to the page", (_name, dx, dy, more) => {
    expect(wheel(bubble("theirs"), dx, dy, more)).toBe(false);
    expect(wrap("theirs").style.getPropertyValue("--ks-swipe")).toBe("");
  });

  it("counts wheel lines as 16 px", () => {
    wheel(bubble("theirs"), -2, 0, { deltaMode: 1 });
    expect(wrap("theirs").style.getPropertyValue("--ks-swipe")).toBe("32");
  });
});

describe("useLongPress", () => {
  const holds: number[] = [];
  const clicks: string[] = [];
  function Area({ enabled = true }: { enabled?: boolean }) {
    const handlers = useLongPress((spot) => holds.push(spot), enabled);
    return (
      <div className="ks-react-at" {...handlers} onClick={() => clicks.push("click")}>
        text
      </div>
    );
  }
  const area = () => document.querySelector(".ks-react-at")!;

  beforeEach(() => {
    holds.length = 0;
    clicks.length = 0;
  });

  it.each([
    ["449 ms opens nothing", "touch", HOLD_MS - 1, 0, []],
    ["450 ms opens the picker where the finger is", "touch", HOLD_MS, 0, [30]],
    ["a pen works like a finger", "pen", HOLD_MS, 0, [30]],
    ["a finger that moved 9 px opens nothing", "touch", HOLD_MS, 9, []],
    ["a finger that moved 8 px still holds", "touch", HOLD_MS, 8, [30]],
    ["a mouse never holds", "mouse", HOLD_MS, 0, []],
  ])("%s", (_name, pointerType, held, moved, opened) => {
    mount(<Area />);
    act(() => pointer(area(), "pointerdown", 30, 10, pointerType));
    act(() => pointer(area(), "pointermove", 30 + moved, 10, pointerType));
    act(() => void vi.advanceTimersByTime(held));
    expect(holds).toEqual(opened);
  });

  it("swallows the click that ends a hold and suppresses the menu, but not a later tap", () => {
    mount(<Area />);
    act(() => pointer(area(), "pointerdown", 30, 10));
    act(() => void vi.advanceTimersByTime(HOLD_MS));
    const menu = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    act(() => void area().dispatchEvent(menu));
    expect(menu.defaultPrevented).toBe(true);
    act(() => pointer(area(), "pointerup", 30, 10));
    act(() => void area().dispatchEvent(new MouseEvent("click", { bubbles: true })));
    act(() => void area().dispatchEvent(new MouseEvent("click", { bubbles: true })));
    expect(clicks).toEqual(["click"]);
  });

  it("a release before the hold leaves the click and the menu alone", () => {
    mount(<Area />);
    act(() => pointer(area(), "pointerdown", 30, 10));
    act(() => pointer(area(), "pointerup", 30, 10));
    act(() => void vi.advanceTimersByTime(HOLD_MS));
    const menu = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    act(() => void area().dispatchEvent(menu));
    act(() => void area().dispatchEvent(new MouseEvent("click", { bubbles: true })));
    expect([holds, clicks, menu.defaultPrevented]).toEqual([[], ["click"], false]);
  });

  it("does nothing when disabled, and its timer ends with the bubble", () => {
    mount(<Area enabled={false} />);
    act(() => pointer(area(), "pointerdown", 30, 10));
    act(() => void vi.advanceTimersByTime(HOLD_MS));
    act(() => root.render(<Area />));
    act(() => pointer(area(), "pointerdown", 30, 10));
    act(() => root.render(<></>));
    act(() => void vi.advanceTimersByTime(HOLD_MS));
    expect(holds).toEqual([]);
  });
});
