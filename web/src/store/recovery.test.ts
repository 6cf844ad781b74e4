import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ok } from "../test/fakeServer";
import { coreOf, signedIn, useClock } from "../test/storeHarness";

beforeEach(() => useClock());
afterEach(() => vi.useRealTimers());

const NEW_KEY = { kind: "new-key", recoveryKey: "EsTc NEWK" } as const;

describe("the recovery steps", () => {
  it("open over the resting island and return to the buddy list, not to rest", async () => {
    const h = await signedIn({ desktopPointer: false });
    h.chat.events.e2ee?.(NEW_KEY);
    expect([h.state.mode, h.state.signIn]).toEqual(["onboarding", { step: "recovery" }]);
    h.chat.events.e2ee?.(NEW_KEY);
    h.store.skipRecovery();
    expect([h.state.mode, h.state.signIn]).toEqual(["list", { step: "email" }]);
  });

  it("a step shown on top of another keeps the first way back", async () => {
    const h = await signedIn({ desktopPointer: false });
    h.server.on("GET /v1/blocks", ok({ blocks: [] }));
    h.store.openSettings();
    h.store.openRecoveryEntry();
    coreOf(h.store).set({ recovery: { busy: false, error: "old" } });
    h.chat.events.e2ee?.(NEW_KEY);
    expect([h.state.signIn, h.state.recovery]).toEqual([{ step: "recovery" }, { busy: false, error: null }]);
    h.store.confirmRecoverySaved();
    expect([h.state.mode, h.state.e2ee]).toEqual(["settings", { kind: "ready", backup: true }]);
  });

  it("copy the new key, else the held one", async () => {
    const h = await signedIn();
    await h.store.copyRecoveryKey();
    expect(h.copied).toEqual([]);
    h.chat.held = "EsTc HELD";
    await h.store.copyRecoveryKey();
    h.chat.events.e2ee?.(NEW_KEY);
    await h.store.copyRecoveryKey();
    expect([h.copied, h.state.toast]).toEqual([["EsTc HELD", "EsTc NEWK"], "Recovery key copied"]);
    const denied = await signedIn({ copyFails: true });
    denied.chat.held = "EsTc HELD";
    await denied.store.copyRecoveryKey();
    expect(denied.state.toast).toBe("Couldn't copy. Select the key and copy it.");
  });
});
