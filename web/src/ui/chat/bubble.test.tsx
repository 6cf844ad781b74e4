// @vitest-environment jsdom
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import type { ChatMessage } from "../../chat/messages";
import { Bubble, type BubbleProps } from "./Bubble";
import type { Receipt } from "../../receipts";

const noop = () => {};
const base: ChatMessage = {
  id: "t1",
  kind: "text",
  text: "hello",
  own: false,
  ts: Date.now(),
  pending: false,
  failed: false,
  eventId: "$e1",
};

function render(m: Partial<ChatMessage>, extra: Partial<BubbleProps> = {}): Document {
  const props: BubbleProps = {
    m: { ...base, ...m },
    friend: "Ada",
    onRetry: noop,
    picking: false,
    onPicker: noop,
    onReact: noop,
    onReply: noop,
    onQuote: noop,
    onCopy: noop,
    onOpen: noop,
    ...extra,
  };
  return new DOMParser().parseFromString(renderToStaticMarkup(<Bubble {...props} />), "text/html");
}

describe("what a bubble offers", () => {
  it.each([
    ["a friend's sent text", {}, "theirs", true, true],
    ["your sent text", { own: true }, "own", true, true],
    ["a pending text", { own: true, pending: true, eventId: undefined }, null, false, false],
    ["a failed text", { own: true, failed: true, eventId: undefined }, null, false, false],
    ["a text the homeserver has not numbered", { eventId: undefined }, null, true, false],
    ["an undecryptable message", { kind: "undecryptable" as const }, null, false, false],
  ])("%s", (_name, m, swipe, reacts, replies) => {
    const doc = render(m);
    expect(doc.querySelector(".ks-bubble-wrap")!.getAttribute("data-swipe")).toBe(swipe);
    expect(doc.querySelector(".ks-swipe-arrow") !== null).toBe(replies);
    expect(doc.querySelector(".ks-react-btn[data-tapback]") !== null).toBe(reacts);
    expect(doc.querySelector(".ks-reply-btn") !== null).toBe(replies);
  });

  it.each([
    ["your nudge", { kind: "nudge" as const, own: true }, "ks-sys", "You nudged Ada"],
    ["their nudge", { kind: "nudge" as const }, "ks-sys", "Ada nudged you"],
    ["your deleted message", { kind: "deleted" as const, own: true, text: "" }, "ks-sys ks-deleted", "You deleted a message"],
    ["their deleted message", { kind: "deleted" as const, text: "" }, "ks-sys ks-deleted", "Ada deleted a message"],
  ])("%s is a grey line without gestures", (_name, m, className, text) => {
    const doc = render(m);
    const line = doc.body.firstElementChild!;
    expect(line.className).toBe(className);
    expect(line.textContent!.trim()).toBe(text);
    expect(doc.querySelector("[data-swipe], .ks-react-btn")).toBeNull();
  });
});

describe("the bubble's body", () => {
  it.each([
    ["one to three emoji are drawn big", "🎉🎉", "ks-big-emoji", "2"],
    ["more text is a bubble", "🎉 yay", "ks-bubble", null],
  ])("%s", (_name, text, className, n) => {
    const body = render({ text }).querySelector(".ks-react-at")!.firstElementChild!;
    expect(body.className).toBe(className);
    expect(body.getAttribute("data-n")).toBe(n);
  });

  it("renders outside text as text, never as markup", () => {
    const doc = render({ text: "<img src=x onerror=alert(1)> https://example.test" });
    expect(doc.querySelector(".ks-bubble img, .ks-bubble a")).toBeNull();
    expect(doc.querySelector(".ks-bubble")!.textContent).toBe("<img src=x onerror=alert(1)> https://example.test");
  });

  it.each([
    ["a quote still loading", { eventId: "$q" }, "ks-quote-text ks-missing", "Original message"],
    ["a quote that arrived", { eventId: "$q", own: true, text: "lunch?" }, "ks-quote-text", "lunch?"],
  ])("%s", (_name, reply, className, text) => {
    const quote = render({ reply }).querySelector(".ks-quote")!;
    expect(quote.getAttribute("title")).toBe("Go to the original message");
    expect(quote.querySelector(".ks-quote-text")!.className).toBe(className);
    expect(quote.querySelector(".ks-quote-text")!.textContent).toBe(text);
  });
});

describe("the time line", () => {
  it.each<[string, Partial<ChatMessage>, Receipt | undefined, string, number]>([
    ["sending", { own: true, pending: true }, "sending", "Sending…", 0],
    ["an upload under way", { own: true, pending: true, progress: 0.42 }, "sending", "Sending… 42%", 0],
    ["an upload not started", { own: true, pending: true, progress: 0 }, "sending", "Sending…", 0],
    ["read", { own: true }, "read", "", 2],
    ["sent", { own: true }, "sent", "", 1],
    ["edited", { own: true, edited: true }, "delivered", "Edited · ", 2],
    ["a friend's message has no ticks", {}, undefined, "", 0],
  ])("%s", (_name, m, receipt, starts, ticks) => {
    const line = render(m, { receipt }).querySelector(".ks-time")!;
    expect(line.textContent!.startsWith(starts)).toBe(true);
    expect(line.querySelectorAll(".ks-ticks path")).toHaveLength(ticks);
  });

  it.each([
    ["yours offers retry and delete", { own: true, failed: true }, true, ["Not sent · Retry", "Delete"]],
    ["without delete only retry", { own: true, failed: true }, false, ["Not sent · Retry"]],
  ])("a failed message: %s", (_name, m, deletable, buttons) => {
    const line = render(m, { onDelete: deletable ? noop : undefined }).querySelector(".ks-time.ks-failed")!;
    expect([...line.querySelectorAll("button")].map((b) => b.textContent)).toEqual(buttons);
  });
});
