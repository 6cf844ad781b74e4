import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { bucketOf } from "../game";
import { friendLive, settle, signedIn, T0, useClock } from "../test/storeHarness";
import { listCounts } from "./listCounts";

beforeEach(() => useClock());
afterEach(() => vi.useRealTimers());

const scored = { buckets: [[bucketOf(T0), 500]] as Array<[number, number]> };

describe("listCounts", () => {
  it("with no friends the list is your row and the invite block", async () => {
    const h = await signedIn();
    expect(listCounts(h.state, h.derived)).toMatchObject({ rows: 1, labels: 0, toggle: false, requests: 0, noFriends: true });
  });

  it("counts shown friends, the two labels, the offline line and requests", async () => {
    const h = await signedIn({
      friends: [
        friendLive("ada", { state: "burning", outPerMin: 900, ...scored }),
        friendLive("bo"),
        friendLive("cy", { state: "offline" }),
      ],
    });
    // The offline friend is hidden until Show offline; one unranked friend brings "No activity today".
    expect(listCounts(h.state, h.derived)).toMatchObject({ rows: 3, labels: 1, toggle: true, requests: 0, noFriends: false });

    h.live.receive({ t: "req+", from: { id: "dee", displayName: "Dee Person" } });
    await settle();
    // With a request row and a ranked friend, "Today" shows too.
    expect(listCounts(h.state, h.derived)).toMatchObject({ rows: 3, labels: 2, requests: 1 });

    h.store.toggleOffline();
    expect(listCounts(h.state, h.derived).rows).toBe(4);
  });

  it("the picker counts only while editing with it open, the menu only while open", async () => {
    const h = await signedIn({ friends: [friendLive("ada")] });
    expect(listCounts(h.state, h.derived)).toMatchObject({ statusPicker: false, availabilityMenu: false });
    h.store.setEditingStatus(true);
    h.store.setStatusEmojiPicker(true);
    expect(listCounts(h.state, h.derived).statusPicker).toBe(true);
    h.store.setAvailabilityMenu(true);
    expect(listCounts(h.state, h.derived).availabilityMenu).toBe(true);
  });
});
