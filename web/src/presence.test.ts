import { describe, expect, it } from "vitest";
import { AWAY_AFTER_MS, tabPresence } from "./presence";

describe("tabPresence", () => {
  it.each([
    [0, "online"],
    [AWAY_AFTER_MS - 1, "online"],
    [AWAY_AFTER_MS, "idle"],
    [AWAY_AFTER_MS * 6, "idle"],
  ])("%i ms after the last input is %s", (quiet, presence) => {
    const now = 1_700_000_000_000;
    expect(tabPresence(now - quiet, now)).toBe(presence);
  });
});
