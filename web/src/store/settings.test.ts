import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { held, ok, refuse } from "../test/fakeServer";
import { coreOf, friendLive, me, settle, signedIn, useClock } from "../test/storeHarness";

beforeEach(() => useClock());
afterEach(() => vi.useRealTimers());

const ANN_BLOCKED = { userId: "ann", displayName: "Ann Friend", blockedAt: "2030-01-01T00:00:00.000Z" };
const blocked = (...blocks: object[]) => ok({ blocks });

describe("opening Settings", () => {
  it("shows at once with the list loaded last time, then takes the fresh list, profile and workspaces", async () => {
    const h = await signedIn();
    coreOf(h.store).set({ providers: { email: true, providers: [], slackConnect: true } });
    h.server.on("GET /v1/blocks", blocked(ANN_BLOCKED));
    h.server.on("GET /v1/me", ok(me({ displayName: "Mia New" })));
    h.server.on("GET /v1/slack/connection", ok({ connected: true, teams: [{ id: "T1", name: "Acme" }] }));
    h.store.setEditingStatus(true);
    h.store.openSettings();
    expect([h.state.mode, h.state.editingStatus, h.state.settings]).toEqual([
      "settings",
      false,
      { blocks: null, confirmDelete: false, busy: false },
    ]);
    await settle();
    expect(h.state.settings.blocks).toEqual([ANN_BLOCKED]);
    expect(h.state.me?.displayName).toBe("Mia New");
    expect(h.state.slack.teams).toEqual([{ id: "T1", name: "Acme" }]);

    h.store.askDelete(true);
    h.server.on("GET /v1/blocks", refuse(500, "server_error"));
    h.store.openSettings();
    expect(h.state.settings).toEqual({ blocks: [ANN_BLOCKED], confirmDelete: false, busy: false });
    await settle();
    expect(h.state.settings.blocks).toEqual([ANN_BLOCKED]);
  });

  it("a failed first fetch shows an empty list; Slack is not asked when the server offers none", async () => {
    const h = await signedIn();
    h.server.on("GET /v1/blocks", refuse(500, "server_error"));
    h.server.on("GET /v1/me", refuse(500, "server_error"));
    h.store.openSettings();
    await settle();
    expect([h.state.settings.blocks, h.state.toast]).toEqual([[], null]);
    expect(h.server.calls("GET /v1/slack/connection")).toHaveLength(0);
  });

  it("a list fetched before a block landed is dropped", async () => {
    const h = await signedIn({ friends: [friendLive("bob")] });
    h.server.on("GET /v1/blocks", blocked());
    h.store.openSettings();
    await settle();
    const stale = held();
    h.server.on("GET /v1/blocks", stale.handler);
    h.store.openSettings();
    h.server.on("POST /v1/blocks/bob", ok({ ok: true, matrixIgnored: true }));
    await h.store.block("bob");
    stale.answer(blocked());
    await settle();
    expect(h.state.settings.blocks?.map((b) => b.userId)).toEqual(["bob"]);
  });
});

describe("unblocking", () => {
  it("removes the person; a list never loaded becomes an empty one; a failure is a toast", async () => {
    const h = await signedIn();
    h.server.on("DELETE /v1/blocks/ann", ok({ ok: true }));
    await h.store.unblock("ann");
    expect(h.state.settings.blocks).toEqual([]);
    coreOf(h.store).set({ settings: { ...h.state.settings, blocks: [ANN_BLOCKED] } });
    h.server.on("DELETE /v1/blocks/ann", refuse(500, "server_error"));
    await h.store.unblock("ann");
    expect(h.state.settings.blocks).toEqual([ANN_BLOCKED]);
    expect(h.state.toast).toBe("Something went wrong. Try again.");
  });
});

describe("the data export", () => {
  it("is saved under the UTC date, the day before the local one just after midnight east of UTC", async () => {
    const zone = process.env.TZ;
    process.env.TZ = "Asia/Tokyo";
    try {
      const h = await signedIn();
      vi.setSystemTime(Date.UTC(2030, 0, 1, 15, 30));
      h.server.on("GET /v1/me/export", ok({ me: { id: "me-id" } }));
      await h.store.exportData();
      expect(h.files.map((f) => f.name)).toEqual(["ambrel-export-2030-01-01.json"]);
      expect(await h.files[0].data.text()).toBe('{"me":{"id":"me-id"}}');
    } finally {
      process.env.TZ = zone;
    }
  });

  it("a failure is a toast", async () => {
    const h = await signedIn();
    h.server.on("GET /v1/me/export", refuse(500, "server_error"));
    await h.store.exportData();
    expect([h.files, h.state.toast]).toEqual([[], "Something went wrong. Try again."]);
  });
});

describe("deleting the account", () => {
  it("signs out with the sentence and without asking the server to log out", async () => {
    const h = await signedIn();
    const answer = held();
    h.server.on("DELETE /v1/me", answer.handler);
    const deleting = h.store.deleteAccount();
    expect(h.state.settings.busy).toBe(true);
    answer.answer(ok({ ok: true, matrix: "deleted" }));
    await deleting;
    expect([h.state.phase, h.state.signInError]).toEqual(["signIn", "Your account was deleted."]);
    expect(h.server.calls("POST /v1/auth/logout")).toHaveLength(0);
  });

  it("a failure keeps you signed in with a toast", async () => {
    const h = await signedIn();
    h.server.on("DELETE /v1/me", refuse(500, "server_error"));
    await h.store.deleteAccount();
    expect([h.state.phase, h.state.settings.busy, h.state.toast]).toEqual(["ready", false, "Something went wrong. Try again."]);
  });
});
