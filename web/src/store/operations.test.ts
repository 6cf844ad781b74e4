import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { coreOf, friendLive, signedIn, useClock } from "../test/storeHarness";
import { showLive } from "./operations";
import { dropBanner } from "./moments";

beforeEach(() => useClock());
afterEach(() => vi.useRealTimers());

const NEWS = { who: "Ann", what: "is online", accent: "green", icon: "online" } as const;

describe("live moments", () => {
  it("a second moment replaces the first, and the island rests 4 s after the second", async () => {
    const h = await signedIn({ desktopPointer: false });
    const c = coreOf(h.store);
    showLive(c, NEWS);
    vi.advanceTimersByTime(1_000);
    showLive(c, { ...NEWS, who: "Bo" });
    expect(h.state.liveMoment).toMatchObject({ id: 2, who: "Bo" });
    vi.advanceTimersByTime(3_999);
    expect(h.state.mode).toBe("live");
    vi.advanceTimersByTime(1);
    expect(h.state.mode).toBe("rest");
    expect(h.state.liveMoment?.who).toBe("Bo");
  });

  it("is dropped while a banner is down or a pane is open", async () => {
    const h = await signedIn({ desktopPointer: false, friends: [friendLive("ann")] });
    const c = coreOf(h.store);
    dropBanner(c, "!room-ann", null);
    showLive(c, NEWS);
    expect(h.state.mode).toBe("message");
    expect(h.state.liveMoment).toBeNull();
    h.store.openList();
    showLive(c, NEWS);
    expect(h.state.mode).toBe("list");
  });

  it("becomes a toast for its duration where there is no notch, and a hint is dropped there", async () => {
    const h = await signedIn({ layout: "messenger" });
    const c = coreOf(h.store);
    showLive(c, NEWS, 6_000);
    expect(h.state.toast).toBe("Ann is online");
    vi.advanceTimersByTime(5_999);
    expect(h.state.toast).toBe("Ann is online");
    vi.advanceTimersByTime(1);
    expect(h.state.toast).toBeNull();
    showLive(c, { ...NEWS, hint: true });
    expect(h.state.toast).toBeNull();
    expect(h.state.mode).toBe("list");
  });

  it("shows on the island in the tray layout only while the window is closed", async () => {
    const h = await signedIn({ layout: "tray", desktopPointer: false });
    const c = coreOf(h.store);
    showLive(c, NEWS);
    expect(h.state.mode).toBe("live");
    h.store.setVisible(true);
    showLive(c, { ...NEWS, who: "Bo" });
    expect(h.state.toast).toBe("Bo is online");
  });

  it("a moment's timer does nothing once the island has moved on", async () => {
    const h = await signedIn({ desktopPointer: false });
    showLive(coreOf(h.store), NEWS);
    h.store.openList();
    vi.advanceTimersByTime(4_000);
    expect(h.state.mode).toBe("list");
  });
});
