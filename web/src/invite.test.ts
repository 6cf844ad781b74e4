import { describe, expect, it } from "vitest";
import { parseInviteCode } from "./invite";

describe("parseInviteCode", () => {
  it.each<[string, string | null]>([
    ["abc123", "abc123"],
    ["  abc123  ", "abc123"],
    ["abc123/", "abc123"],
    ["https://ksd.example/i/abc123?utm=x", "abc123"],
    ["https://ksd.example/i/abc123#top", "abc123"],
    ["/i/abc123", "abc123"],
    ["kestrune://invite/abc123", "abc123"],
    ["a".repeat(16), "a".repeat(16)],
    ["a".repeat(17), null],
    ["abc", null],
    ["abc12", null],
    ["ABC123", null],
    ["abc-123", null],
    ["", null],
    ["   ", null],
    ["https://ksd.example/i/", null],
    ["?abc123", null],
  ])("%j gives %j", (text, code) => {
    expect(parseInviteCode(text)).toBe(code);
  });
});
