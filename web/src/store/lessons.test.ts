import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { bucketOf } from "@ambrel/protocol";
import { memoryKV } from "../session";
import { friendLive, newAccount, signedIn, useClock, type HarnessOptions } from "../test/storeHarness";

beforeEach(() => useClock());
afterEach(() => vi.useRealTimers());

describe("the hover hint", () => {
  it("shows once per page life, 1.2 s after the first rest after sign-in, for 6 s", async () => {
    const h = await signedIn();
    vi.advanceTimersByTime(1_199);
    expect(h.state.liveMoment).toBeNull();
    vi.advanceTimersByTime(1);
    expect(h.state.liveMoment).toMatchObject({ who: "Hover here", what: "to peek", accent: "grey", icon: "pointer", hint: true });
    vi.advanceTimersByTime(6_000);
    expect(h.state.mode).toBe("rest");
    h.store.openList();
    h.store.collapse();
    vi.advanceTimersByTime(10_000);
    expect(h.state.mode).toBe("rest");
  });

  it("waits for a rest when the island was busy as it came due", async () => {
    const h = await signedIn();
    h.store.openList();
    vi.advanceTimersByTime(5_000);
    expect(h.state.liveMoment).toBeNull();
    h.store.collapse();
    vi.advanceTimersByTime(1_200);
    expect(h.state.liveMoment?.who).toBe("Hover here");
  });

  it("hovering it opens the peek and stores it for good", async () => {
    const kv = memoryKV();
    const h = await signedIn({ kv });
    vi.advanceTimersByTime(1_200);
    h.store.hover(true);
    expect(h.state.mode).toBe("peek");
    expect(kv.getItem("ks.hint.hover")).toBe("1");
    expect(h.state.hints.hover).toBe(false);
    const again = await signedIn({ kv });
    vi.advanceTimersByTime(5_000);
    expect(again.state.liveMoment).toBeNull();
  });

  it("is not shown in the messenger, without a fine pointer, or while the page is hidden", async () => {
    for (const options of [{ layout: "messenger" }, { desktopPointer: false }] as HarnessOptions[]) {
      const h = await signedIn(options);
      vi.advanceTimersByTime(5_000);
      expect([h.state.liveMoment, h.state.toast]).toEqual([null, null]);
    }
    const hidden = await signedIn();
    hidden.store.setVisible(false);
    vi.advanceTimersByTime(5_000);
    expect(hidden.state.liveMoment).toBeNull();
  });

  it("a list opened from the small island marks the click hint done", async () => {
    const kv = memoryKV();
    const h = await signedIn({ kv });
    h.store.openList();
    expect(kv.getItem("ks.hint.click")).toBe("1");
    expect(h.state.hints.click).toBe(false);
  });
});

describe("the race lessons", () => {
  it("hover, the four glows 2.6 s apart, then the click that leads on", async () => {
    const h = await newAccount({ desktopPointer: false });
    h.store.nextRaceCard();
    h.store.nextRaceCard();
    h.store.hover(true);
    expect(h.state.raceLesson).toEqual({ kind: "hover", done: true });
    vi.advanceTimersByTime(800);
    h.store.hover(false);
    vi.advanceTimersByTime(350);
    expect(h.state.raceLesson).toEqual({ kind: "glow", index: 0 });
    expect(h.state.liveMoment).toMatchObject({ who: "Red", what: "you're burning" });
    expect(h.derived.notchGlow).toEqual({ kind: "burning", pace: 2 });
    const seen = [h.state.liveMoment?.who];
    for (let i = 0; i < 3; i++) {
      vi.advanceTimersByTime(2_600);
      seen.push(h.state.liveMoment?.who);
    }
    expect(seen).toEqual(["Red", "Gold", "Faint red", "Blue"]);
    vi.advanceTimersByTime(2_600);
    expect(h.state.raceLesson).toEqual({ kind: "click" });
    expect(h.state.liveMoment).toMatchObject({ who: "Click here", what: "to add friends", hint: true });
    h.store.openList();
    expect([h.state.raceLesson, h.state.signIn, h.state.mode]).toEqual([null, { step: "friends" }, "onboarding"]);
  });

  it("a click before hovering finishes them at once, and their timers then do nothing", async () => {
    const h = await newAccount({ desktopPointer: false }, friendLive("ann"));
    h.store.nextRaceCard();
    h.store.nextRaceCard();
    h.store.openRightWing();
    expect(h.state.signIn).toEqual({ step: "inviter", friendId: "ann" });
    expect(h.state.mode).toBe("onboarding");
    vi.advanceTimersByTime(30_000);
    expect(h.state.mode).toBe("onboarding");
  });

  it("prompts with the inviter's name and the friend the peek will show", async () => {
    const b = bucketOf(Date.now());
    const h = await newAccount({ desktopPointer: false }, friendLive("ann", { displayName: "Ann Lee", buckets: [[b, 50]] }));
    h.store.nextRaceCard();
    h.live.hello({
      friends: [friendLive("ann", { displayName: "Ann Lee", buckets: [[b, 50]] })],
      me: { state: "online", outPerMin: 0, buckets: [] } as never,
    });
    h.store.nextRaceCard();
    expect(h.state.liveMoment).toMatchObject({ who: "Hover here", what: "to see Ann" });
    h.store.hover(true);
    vi.advanceTimersByTime(800);
    h.store.hover(false);
    vi.advanceTimersByTime(350 + 4 * 2_600);
    expect(h.state.liveMoment).toMatchObject({ who: "Click here", what: "to say hi to Ann" });
  });
});
