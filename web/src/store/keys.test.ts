import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { KeyRequest, OwnKeyRequest } from "@ambrel/protocol";
import type { E2eeState } from "../e2ee";
import { type Asker, newAsker, openHandoff, sealHandoff } from "../handoff";
import { held, ok, refuse, type ServerRequest } from "../test/fakeServer";
import { type Harness, MATRIX, settle, signedIn, useClock } from "../test/storeHarness";

beforeEach(() => useClock());
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const DEVICE = "KSWEBDEVICE01";
const HELD_KEY = "EsTc HELD KEYS";

function ask(id: string, deviceId = "KSWEBLAPTOP1", deviceName = "Ambrel Web (Firefox)"): KeyRequest {
  return { id, deviceId, deviceName, pub: "p-" + id, at: 1 };
}

/** A device set up for encryption that holds the recovery key, so it can answer the others. */
async function answering(state: E2eeState = { kind: "ready", backup: true }): Promise<Harness> {
  const h = await signedIn({ desktopPointer: false });
  h.chat.held = HELD_KEY;
  h.chat.events.e2ee?.(state);
  await settle();
  return h;
}

/** A new device that cannot read earlier messages. */
async function asking(): Promise<Harness> {
  const h = await signedIn({ desktopPointer: false });
  h.server.on("GET /v1/keys/request", ok({ request: null }));
  h.chat.events.e2ee?.({ kind: "needs-key" });
  await settle();
  return h;
}

/** A new device that cannot read earlier messages, before anything was asked. */
async function needingKey(): Promise<Harness> {
  const h = await signedIn({ desktopPointer: false });
  h.chat.events.e2ee?.({ kind: "needs-key" });
  return h;
}

function keyreq(h: Harness, request: KeyRequest): void {
  h.live.receive({ t: "keyreq", req: request });
}

describe("other devices' asks", () => {
  it("one prompt per device, the newer ask in place of the older one, with one sound", async () => {
    const h = await answering();
    keyreq(h, ask("k1"));
    keyreq(h, ask("k2"));
    expect(h.state.keyAsks.map((a) => a.id)).toEqual(["k2"]);
    expect(h.sounds.played.filter((s) => s === "arrive")).toHaveLength(1);
    expect(h.state.liveMoment).toMatchObject({ who: "Firefox", what: "wants your chats", accent: "blue", icon: "zap" });
  });

  it("an ask already listed moves to the top without a sound", async () => {
    const h = await answering();
    keyreq(h, ask("k1"));
    keyreq(h, ask("k2", "KSWEBOTHER02"));
    keyreq(h, ask("k1"));
    expect(h.state.keyAsks.map((a) => a.id)).toEqual(["k1", "k2"]);
    expect(h.sounds.played.filter((s) => s === "arrive")).toHaveLength(2);
  });

  it.each([
    ["this device's own ask", async () => answering(), ask("k1", DEVICE)],
    ["a device that needs the key itself", async () => asking(), ask("k1")],
    ["a device without the recovery key", async () => signedIn(), ask("k1")],
  ])("are ignored for %s", async (_, make, request) => {
    const h = await make();
    keyreq(h, request);
    expect([h.state.keyAsks, h.sounds.played]).toEqual([[], []]);
  });

  it("are fetched on becoming able to answer and at every hello, without this device's own", async () => {
    const h = await answering({ kind: "new-key", recoveryKey: HELD_KEY });
    expect(h.server.calls("GET /v1/keys/requests")).toHaveLength(1);
    h.chat.events.e2ee?.({ kind: "ready", backup: true });
    expect(h.server.calls("GET /v1/keys/requests")).toHaveLength(1);
    h.server.on("GET /v1/keys/requests", ok({ requests: [ask("k1"), ask("k0", DEVICE)] }));
    h.live.hello();
    await settle();
    expect(h.state.keyAsks.map((a) => a.id)).toEqual(["k1"]);
  });

  it("a list that arrives once this device may not answer is dropped", async () => {
    const h = await answering();
    const answer = held();
    h.server.on("GET /v1/keys/requests", answer.handler);
    h.live.hello();
    h.chat.held = null;
    answer.answer(ok({ requests: [ask("k1")] }));
    await settle();
    expect(h.state.keyAsks).toEqual([]);
  });

  it("end when the server says so", async () => {
    const h = await answering();
    keyreq(h, ask("k1"));
    h.live.receive({ t: "keyreq-", id: "k1", deviceId: "KSWEBLAPTOP1", outcome: "gone" });
    expect(h.state.keyAsks).toEqual([]);
  });
});

describe("Allow and Not me", () => {
  it("Allow seals this device's key to the ask, so that only the asking device opens it", async () => {
    const h = await answering();
    const laptop = await newAsker();
    const request = { ...ask("k1"), pub: laptop.pub };
    keyreq(h, request);
    h.server.on("POST /v1/keys/requests/k1", ok({ ok: true }));
    await h.store.allowKeys(request);
    expect(h.state.keyAsks).toEqual([]);
    const { from, sealed } = h.server.calls("POST /v1/keys/requests/k1")[0].body as { from: string; sealed: string };
    expect(await openHandoff(laptop, { id: "k1", from, sealed })).toEqual({ recoveryKey: HELD_KEY });
    expect(h.state.toast).toBe("Firefox can read your chats now");
  });

  it("Allow on an ask whose device is gone says so and claims nothing", async () => {
    const h = await answering();
    const request = { ...ask("k1"), pub: (await newAsker()).pub };
    keyreq(h, request);
    h.server.on("POST /v1/keys/requests/k1", refuse(404, "key_request_gone", "That device isn't asking any more."));
    await h.store.allowKeys(request);
    expect([h.state.keyAsks, h.state.toast]).toEqual([[], "That device isn't asking any more."]);
  });

  it("Allow without the key says so, and the prompt is gone", async () => {
    const h = await answering();
    keyreq(h, ask("k1"));
    h.chat.held = null;
    await h.store.allowKeys(ask("k1"));
    expect([h.state.keyAsks, h.state.toast]).toEqual([[], "This device doesn't have your recovery key"]);
    expect(h.server.calls("POST /v1/keys/requests/k1")).toHaveLength(0);
  });

  it.each([
    [refuse(404, "key_request_gone"), null],
    [refuse(500, "server_error"), "Something went wrong. Try again."],
  ])("Not me tells the server; only a failure other than a gone ask is a toast", async (answer, toast) => {
    const h = await answering();
    keyreq(h, ask("k1"));
    h.server.on("DELETE /v1/keys/requests/k1", answer);
    await h.store.declineKeys(ask("k1"));
    expect([h.state.keyAsks, h.state.toast]).toEqual([[], toast]);
  });
});

describe("this device's own ask", () => {
  /** The server's side of this device's ask: what it holds, and each post. */
  function mailbox(h: Harness) {
    const box: { own: OwnKeyRequest | null; posts: number } = { own: null, posts: 0 };
    h.server.on("GET /v1/keys/request", () => ok({ request: box.own }));
    h.server.on("POST /v1/keys/request", (request: ServerRequest) => {
      box.posts++;
      box.own = { id: "k9", pub: (request.body as { pub: string }).pub, status: "waiting" };
      return ok({ request: { ...ask("k9", DEVICE), pub: box.own.pub } });
    });
    h.server.on("DELETE /v1/keys/request", () => {
      box.own = null;
      return ok({ ok: true });
    });
    return box;
  }

  const pair = (h: Harness): Asker | null => h.askers.load(MATRIX.userId, DEVICE);

  it("tapping Ask twice quickly is one key pair and one ask", async () => {
    const h = await asking();
    const box = mailbox(h);
    const first = h.store.askForKeys();
    const second = h.store.askForKeys();
    await Promise.all([first, second]);
    expect([box.posts, h.state.handoff, box.own?.pub]).toEqual([1, "asking", pair(h)?.pub]);
  });

  it("an answer opens the keys, brings the earlier messages and uses the ask up", async () => {
    const h = await asking();
    const box = mailbox(h);
    await h.store.askForKeys();
    box.own = {
      ...box.own!,
      status: "sent",
      ...(await sealHandoff({ id: "k9", pub: pair(h)!.pub }, { recoveryKey: "EsTc SENT" })),
    };
    h.server.on("GET /v1/keys/requests", ok({ requests: [] }));
    h.live.receive({ t: "keyreq-", id: "k9", deviceId: DEVICE, outcome: "sent" });
    await vi.waitFor(() => expect(h.state.handoff).toBe("idle"));
    expect(h.chat.callsOf("enterRecoveryKey")).toEqual([["EsTc SENT"]]);
    expect([h.state.e2ee, h.state.toast, pair(h), box.own]).toEqual([
      { kind: "ready", backup: true },
      "Your earlier messages are here",
      null,
      null,
    ]);
  });

  it("keys that do not open are a toast, and the ask is withdrawn so a fresh one can be made", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const h = await asking();
    const box = mailbox(h);
    await h.store.askForKeys();
    const stranger = await newAsker();
    box.own = { ...box.own!, status: "sent", ...(await sealHandoff({ id: "k9", pub: stranger.pub }, { recoveryKey: "X" })) };
    h.live.hello();
    await vi.waitFor(() => expect(h.state.toast).toBe("That didn't work. Ask again, or enter your recovery key."));
    await settle();
    expect(warn).toHaveBeenCalledWith("Ambrel: the keys another device sent didn't work", expect.anything());
    expect([h.state.handoff, h.state.e2ee.kind, pair(h), box.own]).toEqual(["idle", "needs-key", null, null]);
  });

  it("a decline moves an ask that waits to declined; Ask again asks with the same pair", async () => {
    const h = await asking();
    const box = mailbox(h);
    h.live.receive({ t: "keyreq-", id: "k9", deviceId: DEVICE, outcome: "declined" });
    expect(h.state.handoff).toBe("idle");
    await h.store.askForKeys();
    const first = pair(h);
    h.live.receive({ t: "keyreq-", id: "k9", deviceId: DEVICE, outcome: "declined" });
    expect(h.state.handoff).toBe("declined");
    box.own = { ...box.own!, status: "declined" };
    h.live.hello();
    await settle();
    expect([h.state.handoff, box.posts]).toEqual(["declined", 1]);
    await h.store.askForKeys();
    expect([h.state.handoff, box.posts, pair(h)]).toEqual(["asking", 2, first]);
  });

  it("a failure to ask is a console warning and changes nothing", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const h = await asking();
    h.server.on("POST /v1/keys/request", refuse(0, "offline"));
    await h.store.askForKeys();
    expect(warn).toHaveBeenCalledWith("Ambrel: couldn't ask your other devices for your keys", expect.anything());
    expect(h.state.handoff).toBe("idle");
  });

  it("is withdrawn when the device becomes ready, and nothing is asked once ready", async () => {
    const h = await asking();
    const box = mailbox(h);
    await h.store.askForKeys();
    h.chat.events.e2ee?.({ kind: "ready", backup: true });
    await settle();
    expect([h.state.handoff, pair(h), box.own]).toEqual(["idle", null, null]);
    await h.store.askForKeys();
    expect(box.posts).toBe(1);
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
