import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { BoardResponse, Me } from "@ambrel/protocol";
import { BAD_ANSWER_MESSAGE } from "../api";
import { boardKey } from "../boards";
import { held, ok, refuse, type ServerRequest } from "../test/fakeServer";
import { coreOf, me, settle, signedIn, useClock } from "../test/storeHarness";
import type { Availability } from "./types";

beforeEach(() => useClock());
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const BAD_STATUS = "Status messages are at most 80 characters.";

/** The server takes every change and answers with the whole profile. */
async function withProfile(profile: Partial<Me> = {}) {
  const h = await signedIn();
  let stored: Me = me(profile);
  coreOf(h.store).set({ me: stored });
  h.server.on("PATCH /v1/me", (request: ServerRequest) => {
    stored = { ...stored, ...(request.body as Partial<Me>) };
    return ok(stored);
  });
  return h;
}

const patches = (h: Awaited<ReturnType<typeof withProfile>>) => h.server.calls("PATCH /v1/me").map((r) => r.body);

describe("status words", () => {
  it("go with single blanks and none at the ends, and the editor closes first", async () => {
    const h = await withProfile();
    h.store.setEditingStatus(true);
    h.store.setStatusMessage("  shipping \t the   parser  ");
    expect(h.state.editingStatus).toBe(false);
    expect(h.state.me?.statusMessage).toBe("shipping the parser");
    await settle();
    expect(patches(h)).toEqual([{ statusMessage: "shipping the parser" }]);
  });

  it("are cut to 80 code units, and the same words again send nothing", async () => {
    const h = await withProfile();
    h.store.setStatusMessage("x".repeat(81));
    await settle();
    h.store.setStatusMessage("  " + "x".repeat(80) + "y");
    await settle();
    expect(patches(h)).toEqual([{ statusMessage: "x".repeat(80) }]);
  });

  it("a refusal puts back the very profile there was, with the server's sentence", async () => {
    const h = await withProfile({ statusMessage: "before" });
    h.server.on("PATCH /v1/me", refuse(400, "bad_status"));
    const before = h.state.me;
    h.store.setStatusMessage("after");
    expect(h.state.me?.statusMessage).toBe("after");
    await settle();
    expect(h.state.me).toBe(before);
    expect(h.state.toast).toBe(BAD_STATUS);
  });

  it("an answer of the wrong shape puts back the profile there was, with a plain sentence", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const h = await withProfile({ statusMessage: "before" });
    h.server.on("PATCH /v1/me", ok({ statusMessage: "after" }));
    const before = h.state.me;
    h.store.setStatusMessage("after");
    await settle();
    expect(h.state.me).toBe(before);
    expect(h.state.toast).toBe(BAD_ANSWER_MESSAGE);
  });

  it("an answer that comes after sign-out is dropped", async () => {
    const h = await withProfile();
    const answer = held();
    h.server.on("PATCH /v1/me", answer.handler);
    h.store.setStatusMessage("late");
    h.store.signOut();
    answer.answer(ok(me({ statusMessage: "late" })));
    await settle();
    expect([h.state.me, h.state.toast]).toEqual([null, null]);
  });
});

describe("status emoji", () => {
  it("keeps the editor open, and an absent emoji counts as none", async () => {
    const h = await withProfile();
    h.store.setEditingStatus(true);
    h.store.setStatusEmoji("");
    h.store.setStatusEmoji("🔥");
    await settle();
    expect(patches(h)).toEqual([{ statusEmoji: "🔥" }]);
    expect(h.state.editingStatus).toBe(true);
  });
});

describe("availability", () => {
  const flags = (away: boolean, invisible: boolean, quiet: boolean) => ({ away, invisible, quiet });

  it.each<[string, Partial<Me>, Availability, object | null]>([
    ["quiet from away", { away: true }, "quiet", flags(false, false, true)],
    ["available clears all three", { quiet: true, away: true }, "available", flags(false, false, false)],
    ["invisible", {}, "invisible", flags(false, true, false)],
    ["away is already what friends see", { away: true, quiet: true }, "away", null],
    ["invisible wins over away", { invisible: true, away: true }, "invisible", null],
  ])("%s", async (_, profile, choice, sent) => {
    const h = await withProfile(profile);
    h.store.setAvailabilityMenu(true);
    h.store.setAvailability(choice);
    expect(h.state.availabilityMenu).toBe(false);
    await settle();
    expect(patches(h)).toEqual(sent === null ? [] : [sent]);
  });

  it("a refusal restores the flags", async () => {
    const h = await withProfile({ away: true });
    h.server.on("PATCH /v1/me", refuse(500, "server_error"));
    h.store.setAvailability("available");
    expect(h.state.me?.away).toBe(false);
    await settle();
    expect(h.state.me?.away).toBe(true);
    expect(h.state.toast).toBe("Something went wrong. Try again.");
  });
});

describe("privacy flags", () => {
  it("always send, even when this device already shows the value", async () => {
    const h = await withProfile({ discoverable: true });
    h.store.setDiscoverable(true);
    await settle();
    expect(patches(h)).toEqual([{ discoverable: true }]);
  });

  it("leaving the leaderboard drops both cached global boards, and a rollback keeps them dropped", async () => {
    const h = await withProfile();
    const answer: BoardResponse = { period: "day", scope: "global", entries: [], me: { rank: null, tokens: 0 }, total: 0 };
    const data: Record<string, BoardResponse> = {
      [boardKey("day", "global")]: answer,
      [boardKey("week", "global")]: { ...answer, period: "week" },
      [boardKey("day", "friends")]: { ...answer, scope: "friends" },
    };
    coreOf(h.store).set({ board: { ...h.state.board, data } });
    h.server.on("PATCH /v1/me", refuse(500, "server_error"));
    const before = h.state.me;
    h.store.setOnLeaderboard(false);
    expect(
      Object.entries(h.state.board.data)
        .filter(([, v]) => v !== undefined)
        .map(([k]) => k),
    ).toEqual(["day:friends"]);
    await settle();
    expect(h.state.me).toBe(before);
    expect(h.state.board.data["day:global"]).toBeUndefined();
  });
});

describe("the editor and menus", () => {
  it("the picker opens only in the editor; the editor and the menu close each other", async () => {
    const h = await withProfile();
    const open = () => [h.state.editingStatus, h.state.statusEmojiPicker, h.state.availabilityMenu];
    h.store.setStatusEmojiPicker(true);
    expect(open()).toEqual([false, false, false]);
    h.store.setAvailabilityMenu(true);
    h.store.setEditingStatus(true);
    expect(open()).toEqual([true, false, false]);
    h.store.setStatusEmojiPicker(true);
    expect(open()).toEqual([true, true, false]);
    h.store.setAvailabilityMenu(true);
    expect(open()).toEqual([false, false, true]);
    h.store.setEditingStatus(true);
    h.store.setStatusEmojiPicker(true);
    h.store.setEditingStatus(false);
    expect(open()).toEqual([false, false, false]);
  });
});
