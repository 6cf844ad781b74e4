// @vitest-environment jsdom
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { TapbackPicker, type TapbackPickerProps } from "./TapbackPicker";
import { Tapbacks } from "./Tapbacks";
import { Ticks, type TickState } from "./Ticks";

function dom(html: string): Document {
  return new DOMParser().parseFromString(html, "text/html");
}

describe("Ticks", () => {
  it.each<[TickState, number, string]>([
    ["sent", 1, "ks-ticks"],
    ["delivered", 2, "ks-ticks"],
    ["read", 2, "ks-ticks ks-read"],
  ])("%s draws %d tick(s)", (state, ticks, className) => {
    const svg = dom(renderToStaticMarkup(<Ticks state={state} />)).querySelector("svg")!;
    expect(svg.querySelectorAll("path")).toHaveLength(ticks);
    expect(svg.getAttribute("class")).toBe(className);
    expect(svg.getAttribute("aria-label")).toBe(state[0].toUpperCase() + state.slice(1));
  });
});

describe("Tapbacks", () => {
  it("shows one badge per emoji, yours marked, counts only above one, and says who reacted", () => {
    const reactions = [
      { key: "❤️", count: 2, mine: true },
      { key: "😂", count: 1, mine: false },
    ];
    const button = dom(renderToStaticMarkup(<Tapbacks reactions={reactions} friend="Ada" />)).querySelector("button")!;
    expect(button.getAttribute("aria-label")).toBe("❤️ from you and Ada, 😂 from Ada");
    expect([...button.querySelectorAll(".ks-tapback")].map((b) => [b.className, b.textContent])).toEqual([
      ["ks-tapback ks-mine", "❤️2"],
      ["ks-tapback", "😂"],
    ]);
  });
});

describe("TapbackPicker", () => {
  const render = (props: Partial<TapbackPickerProps>) =>
    dom(renderToStaticMarkup(<TapbackPicker from="button" mine={[]} onPick={() => {}} friend="Ada" {...props} />));
  const noop = () => {};

  it("lights your keys up to the presentation selector, and your other keys join the row", () => {
    const picker = render({ mine: ["❤", "🦄"] });
    const taps = [...picker.querySelectorAll(".ks-tap-row .ks-tap")].map((b) => [
      b.getAttribute("aria-label"),
      b.getAttribute("aria-pressed"),
    ]);
    expect(taps).toEqual([
      ["Love", "true"],
      ["Like", "false"],
      ["Dislike", "false"],
      ["Laugh", "false"],
      ["Emphasise", "false"],
      ["Question", "false"],
      ["🦄", "true"],
      ["More emoji", null],
    ]);
  });

  it.each([
    ["nothing offered: no actions row", {}, null, []],
    ["reply and copy only: shown on touch screens", { onReply: noop, onCopy: noop }, "ks-tap-actions", ["Reply", "Copy"]],
    [
      "edit or delete: always shown",
      { onReply: noop, onEdit: noop, onDelete: noop },
      "ks-tap-actions ks-always",
      ["Reply", "Edit", "Delete"],
    ],
  ])("%s", (_name, actions, className, labels) => {
    const row = render(actions).querySelector(".ks-tap-actions");
    expect(row?.className ?? null).toBe(className);
    expect([...(row?.querySelectorAll("button") ?? [])].map((b) => b.textContent?.trim())).toEqual(labels);
  });

  it("is invisible until placed", () => {
    expect(render({}).querySelector<HTMLElement>(".ks-tapback-picker")!.style.visibility).toBe("hidden");
  });
});
