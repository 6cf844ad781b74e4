import type { BoardEntry, BoardResponse } from "@ambrel/protocol";
import { describe, expect, it } from "vitest";
import { emptyNote, entryDelay, entryLabel, footNote, opensChat, rankCaption, tokensColor } from "./boardText";
import { checkedStyle, extensionNote, extensionStatus, siteDomain } from "./settingsText";

const boardOf = (over: Partial<BoardResponse> & { me?: BoardResponse["me"] }): BoardResponse =>
  ({ period: "day", scope: "global", entries: [], me: { rank: null, tokens: 0 }, total: 0, ...over }) as BoardResponse;

describe("the leaderboard caption's right side", () => {
  it.each([
    ["no board yet", null, null],
    ["a board with nobody ranked", boardOf({ total: 0, me: { rank: 3, tokens: 9 } }), null],
    ["your rank of the total, grouped", boardOf({ total: 12345, me: { rank: 73, tokens: 9 } }), "You're #73 of 12,345"],
    ["unranked: just the total", boardOf({ total: 4 }), "4 ranked"],
  ])("%s", (_what, board, text) => expect(rankCaption(board, "en-US")).toBe(text));
});

describe("a board without entries", () => {
  it.each([
    ["friends, no friends: the invite", "day", "friends", false, "Just you so far. Invite a friend to race them.", true],
    ["friends with friends, today", "day", "friends", true, "No tokens yet in the last 24 hours.", false],
    ["global without friends, this week", "week", "global", false, "No tokens yet this week.", false],
  ] as const)("%s", (_what, period, scope, hasFriends, text, invite) =>
    expect(emptyNote(period, scope, hasFriends)).toEqual({ text, invite }),
  );
});

describe("a board row", () => {
  const friend: BoardEntry = { id: "u1", name: "Ann", tokens: 1_310_000, rank: 2, friend: true };
  const stranger: BoardEntry = { name: "Bo K.", tokens: 640, rank: 1 };
  const mine: BoardEntry = { id: "me", name: "Zed", tokens: 980_000, rank: 73, me: true };
  it.each([
    ["a friend opens the chat", friend, true, "#2 Ann, 1.31M tokens. Open chat"],
    ["a friend without an id is plain", { ...friend, id: undefined }, false, "#2 Ann, 1.31M tokens"],
    ["a stranger is plain", stranger, false, "#1 Bo K., 640 tokens"],
    ["your row reads You", mine, false, "#73 You, 980k tokens"],
  ])("%s", (_what, entry, button, label) => {
    expect(opensChat(entry)).toBe(button);
    expect(entryLabel(entry)).toBe(label);
  });

  it.each([
    ["first place, even burning", { ...friend, rank: 1, burning: true }, "var(--ks-gold)"],
    ["burning", { ...friend, burning: true }, "var(--ks-hot)"],
    ["yours", mine, "var(--ks-text)"],
    ["anyone else", friend, "var(--ks-secondary)"],
  ])("tokens colour: %s", (_what, entry, colour) => expect(tokensColor(entry as BoardEntry)).toBe(colour));

  it.each([
    [0, "0.060s"],
    [1, "0.085s"],
    [12, "0.360s"],
    [40, "0.360s"],
  ])("row %i enters after %s", (index, delay) => expect(entryDelay(index)).toBe(delay));
});

describe("the leaderboard's foot", () => {
  const entry: BoardEntry = { id: "u1", name: "Ann", tokens: 5, rank: 1, friend: true };
  it.each([
    [
      "global, hidden",
      boardOf({ me: { rank: null, tokens: 0, hidden: true } }),
      "global",
      "You're hidden from the global board.",
      true,
    ],
    [
      "global, shown",
      boardOf({}),
      "global",
      "Everyone on Ambrel, by first name and initial. Turn it off in Settings › Privacy.",
      false,
    ],
    [
      "global before the answer",
      null,
      "global",
      "Everyone on Ambrel, by first name and initial. Turn it off in Settings › Privacy.",
      false,
    ],
    [
      "friends, unranked among entries",
      boardOf({ entries: [entry] }),
      "friends",
      "You'll show up once your agents burn some tokens.",
      false,
    ],
  ] as const)("%s", (_what, board, scope, text, settingsLink) => expect(footNote(board, scope)).toEqual({ text, settingsLink }));

  it.each([
    ["friends, ranked", boardOf({ entries: [entry], me: { rank: 1, tokens: 5 } })],
    ["friends, empty", boardOf({})],
    ["friends, not loaded", null],
  ])("says nothing for %s", (_what, board) => expect(footNote(board, "friends")).toBeNull());
});

describe("Settings' state-dependent lines", () => {
  it.each([
    ["island", "notch"],
    ["tray", "tray"],
    ["messenger", "tray"],
  ] as const)("the %s layout checks %s", (layout, style) => expect(checkedStyle(layout)).toBe(style));

  it.each([
    [{ extensionConnected: false, extensionViaApp: false, extensionOwn: false }, null, "in this browser."],
    [
      { extensionConnected: true, extensionViaApp: true, extensionOwn: false },
      "On, with the app",
      "adds them up, even with no Ambrel tab open.",
    ],
    [
      { extensionConnected: true, extensionViaApp: false, extensionOwn: true },
      "On",
      "in this browser, even with no Ambrel tab open.",
    ],
  ])("extension %j", (flags, status, noteEnd) => {
    expect(extensionStatus(flags)).toBe(status);
    expect(extensionNote(flags).endsWith(noteEnd)).toBe(true);
  });

  it.each([
    [{ siteUrl: "https://ambrel.example", ksdUrl: "http://127.0.0.1:8787" }, "ambrel.example"],
    [{ siteUrl: null, ksdUrl: "http://127.0.0.1:8787" }, "127.0.0.1:8787"],
  ])("the privacy line's domain for %j", (settings, domain) => expect(siteDomain(settings)).toBe(domain));
});
