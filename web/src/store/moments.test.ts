import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { coreOf, friendLive, signedIn, useClock } from "../test/storeHarness";
import { dropBanner } from "./moments";

beforeEach(() => useClock());
afterEach(() => vi.useRealTimers());

describe("message banners", () => {
  it("folds 9 s after it dropped; a new drop for the room restarts the time; engaging keeps it", async () => {
    const h = await signedIn({ desktopPointer: false, friends: [friendLive("ann")] });
    const c = coreOf(h.store);
    dropBanner(c, "!room-ann", null);
    vi.advanceTimersByTime(8_000);
    dropBanner(c, "!room-ann", null);
    vi.advanceTimersByTime(8_999);
    expect(h.state.mode).toBe("message");
    vi.advanceTimersByTime(1);
    expect(h.state.mode).toBe("rest");
    expect(h.state.bannerRoom).toBe("!room-ann");

    dropBanner(c, "!room-ann", null);
    h.store.engageBanner();
    vi.advanceTimersByTime(60_000);
    expect(h.state.mode).toBe("message");
  });

  it("a fold timer for one room leaves another room's banner alone", async () => {
    const h = await signedIn({ desktopPointer: false, friends: [friendLive("ann"), friendLive("bob")] });
    const c = coreOf(h.store);
    dropBanner(c, "!room-ann", null);
    vi.advanceTimersByTime(5_000);
    dropBanner(c, "!room-bob", null);
    vi.advanceTimersByTime(4_000);
    expect(h.state.mode).toBe("message");
    expect(h.store.bannerFriend?.id).toBe("bob");
  });

  it("dismissing clears the banner and goes home", async () => {
    const h = await signedIn({ desktopPointer: false, friends: [friendLive("ann")] });
    dropBanner(coreOf(h.store), "!room-ann", { key: "❤️", message: { kind: "text", text: "hi" } });
    expect(h.state.bannerReaction?.key).toBe("❤️");
    h.store.dismissBanner();
    expect([h.state.mode, h.state.bannerRoom]).toEqual(["rest", null]);
  });

  it("a reply from the banner opens the chat, except in the tray where the banner just folds", async () => {
    const h = await signedIn({ desktopPointer: false, friends: [friendLive("ann")] });
    dropBanner(coreOf(h.store), "!room-ann", null);
    await h.store.replyFromBanner("  on my way ");
    expect([h.state.mode, h.state.chatFriendId]).toEqual(["chat", "ann"]);
    expect(h.chat.sent).toEqual([{ roomId: "!room-ann", text: "on my way" }]);
    expect(h.sounds.played).toEqual([]);

    const t = await signedIn({ layout: "tray", desktopPointer: false, friends: [friendLive("ann")] });
    dropBanner(coreOf(t.store), "!room-ann", null);
    await t.store.replyFromBanner("ok");
    expect([t.state.mode, t.state.bannerRoom]).toEqual(["rest", null]);
    expect(t.chat.sent).toEqual([{ roomId: "!room-ann", text: "ok" }]);
    expect(t.sounds.played).toEqual(["send"]);
  });
});
