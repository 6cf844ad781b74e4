// A browser tab's own presence: Online while the person uses the page, Idle after ten quiet minutes.

export type TabPresence = "online" | "idle";

/** Without input on the page for this long, a tab is Idle. */
export const AWAY_AFTER_MS = 600_000;
/** While input continues, the shared last-input time is written at most this often. */
export const ACTIVE_WRITE_MS = 15_000;
/** The preference holding the last input time shared by every tab of the browser profile. */
export const ACTIVE_PREF = "activeAt";

export function tabPresence(lastInputMs: number, nowMs: number): TabPresence {
  return nowMs - lastInputMs >= AWAY_AFTER_MS ? "idle" : "online";
}
