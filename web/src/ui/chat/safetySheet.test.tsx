// @vitest-environment jsdom
import { act, useState } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { useTestRoot } from "../../test/reactRoot";
import type { AppStore } from "../../store";
import { StoreContext } from "../hooks";
import { SafetySheet, type SheetKind } from "./SafetySheet";

const dom = useTestRoot();
const store = { report: vi.fn(async () => {}), unfriend: vi.fn(async () => {}), block: vi.fn(async () => {}) };
const kinds: Array<SheetKind | null> = [];

/** The sheet as the pane holds it: open on `start`, closed for good when it asks to close. */
function Sheet({ start }: { start: SheetKind }) {
  const [kind, setKind] = useState<SheetKind | null>(start);
  if (kind === null) return null;
  return (
    <SafetySheet
      first="Ann"
      kind={kind}
      friendId="ann"
      onKind={(next) => {
        kinds.push(next);
        setKind(next);
      }}
    />
  );
}

let mounts = 0;
function mount(start: SheetKind) {
  mounts += 1;
  act(() =>
    dom.root.render(
      <StoreContext.Provider value={store as unknown as AppStore}>
        <Sheet key={mounts} start={start} />
      </StoreContext.Provider>,
    ),
  );
}

const button = (text: string) => [...dom.host.querySelectorAll("button")].find((b) => b.textContent?.trim() === text) ?? null;
const press = (text: string) => act(() => button(text)!.click());

function type(text: string) {
  const area = dom.host.querySelector("textarea")!;
  const setValue = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!;
  act(() => {
    setValue.call(area, text);
    area.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

beforeEach(() => {
  kinds.length = 0;
  vi.clearAllMocks();
});

describe("SafetySheet", () => {
  it("the menu offers Report, Remove and Block, each switching the sheet to its kind", () => {
    mount("menu");
    expect([...dom.host.querySelectorAll('[role="menuitem"]')].map((b) => b.textContent?.trim())).toEqual([
      "Report Ann…",
      "Remove Ann…",
      "Block Ann…",
    ]);
    press("Block Ann…");
    expect(dom.host.querySelector('[role="alertdialog"]')?.getAttribute("aria-label")).toBe("Block Ann");
    expect(dom.host.textContent).toContain("You'll stop seeing each other and Ann can't message you.");
  });

  it.each([
    ["Remove", "remove" as const, "unfriend" as const],
    ["Block", "block" as const, "block" as const],
  ])("%s asks first, then closes the sheet and acts on the friend", (action, kind, operation) => {
    mount(kind);
    press("Cancel");
    expect(kinds).toEqual([null]);
    expect(store[operation]).not.toHaveBeenCalled();
    mount(kind);
    press(action);
    expect(store[operation]).toHaveBeenCalledWith("ann");
    expect(dom.host.textContent).toBe("");
  });

  it.each([
    [
      "Report with nothing typed sends spam and an empty reason",
      [],
      "",
      "Report",
      { category: "spam", reason: "", alsoBlock: false },
    ],
    [
      "Fake scores sends the category cheating; Report and block also blocks",
      ["Fake scores"],
      "they made it up",
      "Report and block",
      { category: "cheating", reason: "they made it up", alsoBlock: true },
    ],
  ])("%s", (_name, chips, reason, action, form) => {
    mount("report");
    for (const chip of chips) press(chip);
    if (reason) type(reason);
    press(action);
    expect(store.report).toHaveBeenCalledWith("ann", form);
    expect(kinds).toEqual([null]);
  });

  it("the reason can't be longer than 1000 characters, and the chosen chip is marked", () => {
    mount("report");
    expect(dom.host.querySelector("textarea")!.maxLength).toBe(1000);
    press("Harassment");
    const on = [...dom.host.querySelectorAll('[role="radio"]')].filter((b) => b.getAttribute("aria-checked") === "true");
    expect(on.map((b) => [b.textContent, b.className])).toEqual([["Harassment", "ks-chip ks-on"]]);
  });

  it("Escape inside it closes it and goes no further", () => {
    mount("menu");
    const outside = vi.fn();
    document.addEventListener("keydown", outside);
    act(() => {
      dom.host.querySelector('[role="menuitem"]')!.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    });
    document.removeEventListener("keydown", outside);
    expect(kinds).toEqual([null]);
    expect(outside).not.toHaveBeenCalled();
  });
});
