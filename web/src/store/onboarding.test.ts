import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { bucketOf } from "@ambrel/protocol";
import { prefKey } from "../session";
import { ok } from "../test/fakeServer";
import { coreOf, friendLive, harness, newAccount, sessionResponse, signedIn, useClock } from "../test/storeHarness";

beforeEach(() => useClock());
afterEach(() => vi.useRealTimers());

const ASKED = prefKey("extensionAsked");

describe("the race cards", () => {
  it("lead a new account through both cards, then into the island's lessons", async () => {
    const h = await newAccount({ desktopPointer: false });
    expect(h.state.signIn).toEqual({ step: "race", page: 0, next: { step: "friends" } });
    expect(h.state.mode).toBe("onboarding");
    h.store.nextRaceCard();
    expect(h.state.signIn).toMatchObject({ page: 1 });
    h.store.nextRaceCard();
    expect(h.state.raceLesson).toEqual({ kind: "hover", done: false });
    expect(h.state.mode).toBe("live");
    expect(h.state.liveMoment).toMatchObject({ who: "Hover here", what: "to peek", hint: true });
  });

  it.each(["messenger", "tray"] as const)("in the %s layout go straight to the next step", async (layout) => {
    const h = await newAccount({ layout });
    h.store.nextRaceCard();
    h.store.nextRaceCard();
    expect(h.state.signIn).toEqual({ step: "friends" });
    expect(h.state.raceLesson).toBeNull();
  });

  it("skipping goes to the next step from any card", async () => {
    const h = await newAccount();
    h.store.nextRaceCard(true);
    expect(h.state.signIn).toEqual({ step: "friends" });
  });

  it("measure you against the inviter, the one above you, or the leader", async () => {
    const b = bucketOf(Date.now());
    const friends = [friendLive("ann", { buckets: [[b, 90]] }), friendLive("bob", { buckets: [[b, 40]] })];
    const h = await signedIn({ friends });
    expect(h.store.racePeer("bob")?.id).toBe("bob");
    expect(h.store.racePeer("zed")?.id).toBe("ann");
    h.live.receive({ t: "sc", id: "me-id", b: [[b, 10]] });
    expect(h.store.racePeer(null)?.id).toBe("bob");
    h.live.receive({ t: "sc", id: "me-id", b: [[b, 100]] });
    expect(h.store.racePeer(null)?.id).toBe("ann");
    const alone = await signedIn();
    expect(alone.store.racePeer(null)).toBeNull();
  });
});

describe("the extension step", () => {
  it("comes after the race cards of a new account, then leads on", async () => {
    const h = harness({ layout: "messenger", offerExtension: true });
    h.server.on("POST /v1/auth/email/verify", ok(sessionResponse({ newUser: true })));
    h.store.launch();
    await h.store.submitCode("mia@example.com", "123456");
    h.store.nextRaceCard(true);
    expect(h.state.signIn).toEqual({ step: "extension", next: { step: "friends" } });
    h.store.finishExtensionStep();
    expect([h.state.signIn, h.kv.getItem(ASKED)]).toEqual([{ step: "friends" }, "1"]);
    h.store.finishExtensionStep();
    expect(h.state.signIn).toEqual({ step: "friends" });
  });

  it("as a step with nowhere to lead, leaves onboarding for the list", async () => {
    const h = await signedIn({ layout: "messenger" });
    coreOf(h.store).set({ signIn: { step: "extension", next: null }, mode: "onboarding" });
    h.store.finishExtensionStep();
    expect([h.state.signIn, h.state.mode]).toEqual([{ step: "email" }, "list"]);
  });
});
