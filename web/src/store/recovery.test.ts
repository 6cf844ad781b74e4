import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ok } from "../test/fakeServer";
import { coreOf, type Harness, MATRIX, settle, signedIn, useClock } from "../test/storeHarness";

beforeEach(() => useClock());
afterEach(() => vi.useRealTimers());

const NEW_KEY = { kind: "new-key", recoveryKey: "EsTc NEWK" } as const;

async function needingKey(): Promise<Harness> {
  const h = await signedIn({ desktopPointer: false });
  h.chat.events.e2ee?.({ kind: "needs-key" });
  return h;
}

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

describe("entering a recovery key", () => {
  it("unlocks the device, withdraws its ask, fetches the others' asks and leaves the entry step", async () => {
    const h = await needingKey();
    h.askers.save(MATRIX.userId, "KSWEBDEVICE01", { pub: "p", jwk: {} });
    h.server.on("DELETE /v1/keys/request", ok({ ok: true }));
    h.server.on("GET /v1/keys/requests", ok({ requests: [] }));
    h.store.openRecoveryEntry();
    h.chat.held = "EsTc 1234";
    const entering = h.store.enterRecoveryKey(" EsTc 1234 ");
    expect(h.state.recovery).toEqual({ busy: true, error: null });
    await entering;
    await settle();
    expect(h.chat.callsOf("enterRecoveryKey")).toEqual([[" EsTc 1234 "]]);
    expect([h.state.e2ee, h.state.recovery, h.state.toast]).toEqual([
      { kind: "ready", backup: true },
      { busy: false, error: null },
      "Earlier messages are back",
    ]);
    expect([h.state.mode, h.askers.pairs.size]).toEqual(["list", 0]);
    expect(h.server.calls("DELETE /v1/keys/request")).toHaveLength(1);
    expect(h.server.calls("GET /v1/keys/requests")).toHaveLength(1);
  });

  it("says so when nothing new was imported; blank text does nothing", async () => {
    const h = await needingKey();
    await h.store.enterRecoveryKey("   ");
    expect(h.chat.callsOf("enterRecoveryKey")).toEqual([]);
    h.chat.restored = { total: 4, imported: 0 };
    await h.store.enterRecoveryKey("EsTc 1234");
    expect(h.state.toast).toBe("Recovery key accepted");
  });

  it("a rejected key's sentence stays under the form, with no toast", async () => {
    const h = await needingKey();
    h.chat.failing.set("enterRecoveryKey", new Error("That recovery key doesn't match this account."));
    await h.store.enterRecoveryKey("EsTc 9999");
    expect([h.state.recovery, h.state.toast, h.state.e2ee.kind]).toEqual([
      { busy: false, error: "That recovery key doesn't match this account." },
      null,
      "needs-key",
    ]);
  });
});
