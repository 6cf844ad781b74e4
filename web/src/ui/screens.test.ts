import { describe, expect, it } from "vitest";
import type { Entry } from "../game";
import { friend, stateWith } from "../test/states";
import { burningLine } from "./Messenger";
import { shakeClass } from "./shake";
import { bandFor, codeReady, effectiveStep } from "./Onboarding";
import { inviterWord, tabTitle } from "./Page";
import { raceRows } from "./RaceStep";

describe("the onboarding card's step and band", () => {
  const ann = friend("ann", 0);
  it.each([
    [
      "an e-mail step while an invite's preview loads",
      stateWith({ invite: { code: "abc123", inviter: null } }),
      "You've been invited",
    ],
    [
      "an e-mail step for an invite that failed",
      stateWith({ invite: { code: "abc123", inviter: null, error: "gone" } }),
      "Sign in",
    ],
    ["a code step without an invite", stateWith({ signIn: { step: "code", email: "a@b.c" } }), "Sign in"],
    ["the friends step alone", stateWith({ signIn: { step: "friends" } }), "Just you so far"],
    ["the friends step with a friend", stateWith({ signIn: { step: "friends" }, friendList: [ann] }), "Find friends"],
    [
      "an inviter card whose friend has not arrived",
      stateWith({ signIn: { step: "inviter", friendId: "ann" } }),
      "Just you so far",
    ],
    ["an inviter card", stateWith({ signIn: { step: "inviter", friendId: "ann" }, friendList: [ann] }), "Friends now"],
    ["the recovery key", stateWith({ signIn: { step: "recovery-enter" } }), "Encryption"],
  ])("%s", (_what, s, band) => expect(bandFor(s)).toBe(band));

  it("shows the friends step for an inviter card until the friend is in the list", () => {
    expect(effectiveStep(stateWith({ signIn: { step: "inviter", friendId: "ann" } }))).toEqual({ step: "friends" });
  });
});

describe("a typed code is ready", () => {
  it.each([
    ["123456", true],
    ["123 456", true],
    ["12345", false],
    ["1234567", false],
    ["", false],
  ])("%j: %s", (code, ready) => expect(codeReady(code)).toBe(ready));
});

describe("the race board's rows", () => {
  const board: Entry[] = [1, 2, 3, 4, 5].map((n) => ({ id: `p${n}`, name: `P${n}`, score: 100 - n, burning: false }));
  it.each([
    ["you fifth: the leader, the one above you and you", board, 5, [1, 4, 5]],
    ["you second: the top three", board, 2, [1, 2, 3]],
    ["you alone", board.slice(0, 1), 1, [1]],
    ["no rank yet", board, null, [1, 2, 3]],
  ])("%s", (_what, entries, rank, ranks) => expect(raceRows(entries, rank).map((r) => r.rank)).toEqual(ranks));
});

describe("the messenger", () => {
  const score = (f: { id: string }) => ({ ann: 5, bob: 9, cy: 1 })[f.id] ?? 0;
  it.each([
    ["nobody burning", [friend("ann", 5)], null],
    ["one", [friend("ann", 5, "burning")], "Ann is burning right now."],
    [
      "three, highest score first",
      [friend("ann", 5, "burning"), friend("bob", 9, "burning"), friend("cy", 1, "burning")],
      "Bob, Ann and Cy are burning right now.",
    ],
  ])("empty pane's line with %s", (_what, friends, line) => expect(burningLine(friends, score)).toBe(line));

  it.each([
    [0, null],
    [1, "ks-shake-a"],
    [2, "ks-shake-b"],
    [3, "ks-shake-a"],
  ])("shake %i adds %j", (shake, cls) => expect(shakeClass(shake)).toBe(cls));
});

describe("the page", () => {
  it.each([
    [3, "(3) Ambrel"],
    [0, "Ambrel"],
  ])("tab title with %i unread", (n, title) => expect(tabTitle(n)).toBe(title));

  it.each([
    ["Ann Lee", "Ann"],
    ["  Bo  ", "Bo"],
    ["", null],
    [null, null],
  ])("inviter %j shows %j", (inviter, word) => expect(inviterWord(inviter)).toBe(word));
});
