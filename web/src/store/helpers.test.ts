import { afterEach, describe, expect, it, vi } from "vitest";
import { voiceKeyLabel } from "./constants";
import {
  availabilityOf,
  cutText,
  desktopPointer,
  deviceLabel,
  errorText,
  inviteOffer,
  inviteOfferName,
  inWindow,
} from "./helpers";
import { ApiError } from "../api";
import { me } from "../test/storeHarness";
import type { PendingInvite, State } from "./types";

describe("deviceLabel", () => {
  it.each([
    ["Ambrel Web (Chrome)", "Chrome"],
    ["Ambrel for Mac (Studio (M2))", "Studio (M2)"],
    ["Ambrel for Windows", "Windows"],
    ["  Ambrel  ", "A new device"],
    ["", "A new device"],
    ["Ambrel Web ()", "Ambrel Web ()"],
    [" Kitchen iPad ", "Kitchen iPad"],
  ])("%j is %j", (name, label) => {
    expect(deviceLabel(name)).toBe(label);
  });
});

describe("cutText", () => {
  it.each([
    ["short", 80, "short"],
    ["abcdef", 3, "abc"],
    // A surrogate pair straddling the limit goes whole.
    ["ab😀", 3, "ab"],
    // So does an emoji with a skin tone, and a flag.
    ["a👍🏽", 3, "a"],
    ["a🇫🇷", 4, "a"],
    ["e\u0301e\u0301", 3, "e\u0301"],
  ])("%j cut to %i is %j", (text, max, cut) => {
    expect(cutText(text, max)).toBe(cut);
  });

  it("never goes over the limit in code units", () => {
    const text = "😀".repeat(50) + "x";
    expect(cutText(text, 80).length).toBe(80);
    expect(cutText(text, 81).length).toBe(80);
  });
});

describe("small functions", () => {
  it("tells window modes from the island's own", () => {
    expect(["list", "chat", "onboarding", "settings", "board", "extension"].every((m) => inWindow(m as never))).toBe(true);
    expect(["rest", "peek", "live", "message"].some((m) => inWindow(m as never))).toBe(false);
  });

  it.each([
    [{}, "available"],
    [{ quiet: true }, "quiet"],
    [{ quiet: true, away: true }, "away"],
    [{ quiet: true, away: true, invisible: true }, "invisible"],
  ])("availability of %j is %s", (flags, availability) => {
    expect(availabilityOf(me(flags))).toBe(availability);
  });

  it("offers an invite only signed in, without an error and with its inviter known", () => {
    const offer = (phase: State["phase"], invite: PendingInvite | null) => inviteOffer({ phase, invite } as State);
    const known = { code: "abc123", inviter: "Ann" };
    expect(offer("ready", known)).toBe(known);
    expect(offer("signIn", known)).toBeNull();
    expect(offer("ready", { ...known, inviter: "" })).toBeNull();
    expect(offer("ready", { ...known, error: "Gone" })).toBeNull();
  });

  it("names a nudge link's nudgers by first name when there are several", () => {
    expect(inviteOfferName({ code: "c", inviter: "Ann Lee", nudgers: ["Ann Lee", "Bo Ray", "Cy Oak"] })).toBe("Ann, Bo and Cy");
    expect(inviteOfferName({ code: "c", inviter: "Ann Lee", nudgers: ["Ann Lee"] })).toBe("Ann Lee");
    expect(inviteOfferName({ code: "c", inviter: null })).toBe("");
  });

  it("turns any failure into its text", () => {
    expect(errorText(new ApiError(400, "bad_email", "That doesn't look like an email address."))).toBe(
      "That doesn't look like an email address.",
    );
    expect(errorText({ message: "plain" })).toBe("plain");
    expect(errorText(42)).toBe("42");
  });

  it.each([
    ["MacIntel", "", "⌃⌥M"],
    ["", "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0)", "⌃⌥M"],
    ["Win32", "Macintosh", "Ctrl+Alt+M"],
    [undefined, undefined, "Ctrl+Alt+M"],
  ])("the voice key on %j / %j reads %s", (platform, agent, label) => {
    expect(voiceKeyLabel(platform, agent)).toBe(label);
  });
});

describe("desktopPointer", () => {
  afterEach(() => vi.unstubAllGlobals());

  function stubWindow(matches: boolean | "throws", innerWidth: number) {
    vi.stubGlobal("window", {
      innerWidth,
      matchMedia: () => {
        if (matches === "throws") throw new Error("no media queries");
        return { matches };
      },
    });
  }

  it.each([
    [true, 1024, false, true],
    [true, 479, false, false],
    [true, 479, true, true],
    [false, 1024, true, false],
    ["throws", 1024, true, false],
  ] as const)("pointer %s at width %i, shell %s: %s", (matches, width, shell, result) => {
    stubWindow(matches, width);
    expect(desktopPointer(shell)).toBe(result);
  });

  it("is false without a window", () => {
    expect(desktopPointer(true)).toBe(false);
  });
});
