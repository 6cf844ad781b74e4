import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { held, ok, refuse } from "../test/fakeServer";
import { coreOf, friendLive, settle, signedIn, T0, useClock } from "../test/storeHarness";

beforeEach(() => useClock());
afterEach(() => vi.useRealTimers());

const BLOCKED = ok({ ok: true, matrixIgnored: true });
const OLD_BLOCK = { userId: "zed", displayName: "Zed Old", blockedAt: "2029-12-01T00:00:00.000Z" };

async function inAnnsChat() {
  const h = await signedIn({ friends: [friendLive("ann", { displayName: "Ann Lee" }), friendLive("bob")] });
  h.store.openChat("ann");
  return h;
}

describe("unfriending", () => {
  it("removes the friend, closes their chat and names them", async () => {
    const h = await inAnnsChat();
    h.server.on("DELETE /v1/friends/ann", ok({ ok: true }));
    await h.store.unfriend("ann");
    expect(Object.keys(h.state.friends)).toEqual(["bob"]);
    expect([h.state.chatFriendId, h.state.mode, h.state.toast]).toEqual([null, "list", "Removed Ann"]);
  });

  it("says them for someone not among the friends, and a failure is a toast", async () => {
    const h = await inAnnsChat();
    h.server.on("DELETE /v1/friends/cy", ok({ ok: true }));
    await h.store.unfriend("cy");
    expect(h.state.toast).toBe("Removed them");
    h.store.openChat("ann");
    h.server.on("DELETE /v1/friends/ann", refuse(500, "server_error"));
    await h.store.unfriend("ann");
    expect([h.state.friends.ann?.id, h.state.chatFriendId, h.state.toast]).toEqual([
      "ann",
      "ann",
      "Something went wrong. Try again.",
    ]);
  });
});

describe("blocking", () => {
  it("puts the friend first in a loaded blocked list", async () => {
    const h = await inAnnsChat();
    coreOf(h.store).set({ settings: { blocks: [OLD_BLOCK], confirmDelete: false, busy: false } });
    h.server.on("POST /v1/blocks/ann", BLOCKED);
    await h.store.block("ann");
    expect(h.state.settings.blocks).toEqual([
      { userId: "ann", displayName: "Ann Lee", blockedAt: new Date(T0).toISOString() },
      OLD_BLOCK,
    ]);
    expect([h.state.friends.ann, h.state.chatFriendId, h.state.mode, h.state.toast]).toEqual([
      undefined,
      null,
      "list",
      "Blocked Ann",
    ]);
  });

  it("leaves a list never loaded, or one without a name to show, to be fetched again", async () => {
    const h = await inAnnsChat();
    h.server.on("POST /v1/blocks/ann", BLOCKED);
    await h.store.block("ann");
    expect(h.state.settings.blocks).toBeNull();
    coreOf(h.store).set({ settings: { blocks: [OLD_BLOCK], confirmDelete: false, busy: false } });
    h.server.on("POST /v1/blocks/cy", BLOCKED);
    await h.store.block("cy");
    expect([h.state.settings.blocks, h.state.toast]).toEqual([null, "Blocked them"]);
  });
});

describe("reporting", () => {
  const reports = (h: Awaited<ReturnType<typeof inAnnsChat>>) => h.server.calls("POST /v1/reports").map((r) => r.body);

  it("sends a person's report with its reason trimmed and cut, or the default reason", async () => {
    const h = await inAnnsChat();
    h.server.on("POST /v1/reports", ok({ ok: true, id: "r1" }));
    await h.store.report("ann", { category: "spam", reason: "   " });
    await h.store.report("bob", { category: "other", reason: " " + "y".repeat(1001) + " " });
    expect(reports(h)).toEqual([
      { userId: "ann", reason: "Reported from the chat", category: "spam" },
      { userId: "bob", reason: "y".repeat(1000), category: "other" },
    ]);
    expect(h.state.toast).toBe("Thanks. We'll look into it.");
  });

  it("blocks too when asked, and a failed report blocks nobody", async () => {
    const h = await inAnnsChat();
    h.server.on("POST /v1/reports", refuse(500, "server_error"));
    h.server.on("POST /v1/blocks/ann", BLOCKED);
    await h.store.report("ann", { category: "harassment", reason: "rude", alsoBlock: true });
    expect(h.server.calls("POST /v1/blocks/ann")).toHaveLength(0);
    expect(h.state.toast).toBe("Something went wrong. Try again.");
    h.server.on("POST /v1/reports", ok({ ok: true, id: "r2" }));
    await h.store.report("ann", { category: "harassment", reason: "rude", alsoBlock: true });
    expect([h.state.friends.ann, h.state.toast]).toEqual([undefined, "Thanks. We'll look into it."]);
  });

  it("a block that fails after the report keeps its failure on screen", async () => {
    const h = await inAnnsChat();
    h.server.on("POST /v1/reports", ok({ ok: true, id: "r3" }));
    h.server.on("POST /v1/blocks/ann", refuse(500, "server_error"));
    await h.store.report("ann", { category: "spam", reason: "", alsoBlock: true });
    expect(reports(h)).toHaveLength(1);
    expect(h.state.friends.ann?.id).toBe("ann");
    expect(h.state.toast).toBe("Something went wrong. Try again.");
  });
});

describe("friend requests", () => {
  async function withRequests() {
    const h = await signedIn();
    coreOf(h.store).set({
      requests: [
        { id: "cy", displayName: "Cy Oak" },
        { id: "dee", displayName: "Dee Fox" },
      ],
    });
    return h;
  }

  it("accepting removes the request at once and merges the friend", async () => {
    const h = await withRequests();
    const answer = held();
    h.server.on("POST /v1/friends/requests/cy/accept", answer.handler);
    const accepting = h.store.acceptRequest({ id: "cy", displayName: "Cy Oak" });
    expect(h.state.requests.map((r) => r.id)).toEqual(["dee"]);
    answer.answer(ok({ friend: friendLive("cy", { displayName: "Cy Oak" }) }));
    await accepting;
    expect(h.state.friends.cy.displayName).toBe("Cy Oak");
    expect(h.chat.watched).toContain("!room-cy");
  });

  it.each([
    [refuse(403, "blocked"), "Unblock Cy first"],
    [refuse(404, "not_found"), "Something went wrong. Try again."],
  ])("a refused accept is a toast and the request does not come back", async (answer, toast) => {
    const h = await withRequests();
    h.server.on("POST /v1/friends/requests/cy/accept", answer);
    await h.store.acceptRequest({ id: "cy", displayName: "Cy Oak" });
    expect([h.state.requests.map((r) => r.id), h.state.toast]).toEqual([["dee"], toast]);
  });

  it("declining is quiet even when it fails", async () => {
    const h = await withRequests();
    h.server.on("DELETE /v1/friends/requests/dee", refuse(500, "server_error"));
    h.store.declineRequest({ id: "dee", displayName: "Dee Fox" });
    await settle();
    expect([h.state.requests.map((r) => r.id), h.state.toast]).toEqual([["cy"], null]);
  });
});
