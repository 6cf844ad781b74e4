import { describe, expect, it } from "vitest";
import type { BoardResponse } from "@ambrel/protocol";
import { boardKey, emptyBoard, isLive, liveFriendsToday, meBelow, shownBoard } from "./boards";
import { derive } from "./store/derive";
import { friend, self, stateWith } from "./test/states";
import { me } from "./test/storeHarness";

const fetched: BoardResponse = {
  period: "week",
  scope: "global",
  entries: [{ name: "Zoe K.", tokens: 900, rank: 1 }],
  me: { rank: 73, tokens: 12 },
  total: 400,
};

describe("Friends · Today", () => {
  it("is computed here only while your own score is known", () => {
    const known = stateWith({ self: self(10) });
    expect(isLive(known, derive(known))).toBe(true);
    const unknown = stateWith({});
    expect(isLive(unknown, derive(unknown))).toBe(false);
    const week = stateWith({ self: self(10), board: emptyBoard("week") });
    expect(isLive(week, derive(week))).toBe(false);
  });

  it("ranks everyone with a score by place, marking you, friends and who is burning", () => {
    const s = stateWith({
      me: me(),
      self: self(300, "burning", 900),
      friendList: [friend("ann", 300), friend("bob", 500, "burning"), friend("cy", 0)],
    });
    expect(liveFriendsToday(s, derive(s))).toEqual({
      period: "day",
      scope: "friends",
      entries: [
        { id: "bob", name: "Bob Friend", tokens: 500, rank: 1, friend: true, burning: true },
        { id: "me-id", name: "Mia Example", tokens: 300, rank: 2, me: true, burning: true },
        { id: "ann", name: "Ann Friend", tokens: 300, rank: 3, friend: true },
      ],
      me: { rank: 2, tokens: 300 },
      total: 3,
    });
  });

  it("leaves you out with no rank while your score is 0", () => {
    const s = stateWith({ self: self(0), friendList: [friend("ann", 40)] });
    const board = liveFriendsToday(s, derive(s));
    expect(board.entries.map((e) => e.id)).toEqual(["ann"]);
    expect(board.me).toEqual({ rank: null, tokens: 0 });
  });
});

describe("the board shown", () => {
  it("is the live one, else the cached answer of the shown tabs, else none yet", () => {
    const live = stateWith({ self: self(5) });
    expect(shownBoard(live, derive(live))?.entries).toHaveLength(1);
    const waiting = stateWith({ board: emptyBoard("week", "global") });
    expect(shownBoard(waiting, derive(waiting))).toBeNull();
    const cached = stateWith({ board: { ...emptyBoard("week", "global"), data: { [boardKey("week", "global")]: fetched } } });
    expect(shownBoard(cached, derive(cached))).toBe(fetched);
  });

  it.each([
    ["a rank below the entries shown", fetched, true],
    ["no rank", { ...fetched, me: { rank: null, tokens: 0 } }, false],
    ["you among the entries", { ...fetched, entries: [{ name: "You", tokens: 12, rank: 1, me: true as const }] }, false],
  ])("draws your row under the entries for %s", (_, board, below) => {
    expect(meBelow(board)).toBe(below);
  });
});
