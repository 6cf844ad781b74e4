import { describe, expect, it } from "vitest";
import { messageTime, sendingText } from "./timeLine";

describe("time line", () => {
  const now = new Date(2026, 10, 23, 18, 0).getTime();
  it.each([
    ["earlier today: the time only", new Date(2026, 10, 23, 9, 5).getTime(), "9:05 AM"],
    ["yesterday: the month and day first", new Date(2026, 10, 22, 21, 30).getTime(), "Nov 22, 9:30 PM"],
    ["the same day a year ago", new Date(2025, 10, 23, 9, 5).getTime(), "Nov 23, 9:05 AM"],
  ])("%s", (_name, ts, text) => {
    expect(messageTime(ts, now, "en-US").replace(/\u202f/g, " ")).toBe(text);
  });

  it.each([
    [undefined, "Sending…"],
    [0, "Sending…"],
    [0.29, "Sending… 29%"],
    [0.42, "Sending… 42%"],
    [1, "Sending…"],
  ])("an upload at %s reads %j", (progress, text) => {
    expect(sendingText(progress)).toBe(text);
  });
});
