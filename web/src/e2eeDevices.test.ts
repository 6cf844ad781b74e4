// End-to-end encryption across a person's devices, with real chat services against the homeserver stand-in:
// recovery on the first device, recovery keys typed or handed over on the others, a crypto engine that does
// not start, and the sign-out wipe.
import "fake-indexeddb/auto";
import type { Homeserver } from "@ambrel/homeserver";
import { login } from "@ambrel/homeserver/src/testing/api";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { NO_ENCRYPTION } from "./chat/ready";
import { cryptoDatabases, cryptoPrefix, RecoveryKeyStore } from "./cryptoStore";
import { LOGOUT_TIMEOUT_MS, NOT_A_RECOVERY_KEY, WRONG_RECOVERY_KEY } from "./e2ee";
import { newAsker, openHandoff, sealHandoff } from "./handoff";
import { memoryKV } from "./session";
import {
  api,
  type Credentials,
  eventually,
  friendRoom,
  keysExchanged,
  registerPerson,
  startTestHomeserver,
} from "./test/chatPeople";
import { backedUp, type Device, newRecoveryKey, settled, startDevice } from "./test/e2eeDevices";

let hs: Homeserver;
const running = new Set<Device>();

async function device(account: Credentials, rooms: string[], options: Parameters<typeof startDevice>[3] = {}) {
  const started = await startDevice(hs, account, rooms, options);
  running.add(started);
  return started;
}

function stop(device: Device): void {
  running.delete(device);
  device.chat.stop();
}

/** The device's newest bubble with this text, once it is there. */
function bubble(device: Device, roomId: string, text: string) {
  return eventually(() => device.seen.find(roomId, text), `"${text}" on ${device.account.deviceId}`, 30_000);
}

async function databaseNames(): Promise<string[]> {
  return (await indexedDB.databases()).map((db) => db.name!);
}

/** Someone with a friend, their encrypted room, and their first devices with recovery set up. */
async function friends(name: string) {
  const me = await registerPerson(hs, name);
  const friend = await registerPerson(hs, `${name}-friend`);
  const roomId = await friendRoom(hs, me, friend);
  const [mine, theirs] = await Promise.all([device(me, [roomId]), device(friend, [roomId])]);
  const [recoveryKey, friendsKey] = await Promise.all([newRecoveryKey(mine), newRecoveryKey(theirs)]);
  await keysExchanged(hs, me, friend);
  return { me, friend, roomId, mine, theirs, recoveryKey, friendsKey };
}

beforeAll(async () => {
  hs = await startTestHomeserver();
});

// The SDK logs the locked messages and the dead token, which these tests cause on purpose.
beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

afterAll(async () => {
  for (const each of running) each.chat.stop();
  await hs?.close();
});

describe("the account's first device", { timeout: 60_000 }, () => {
  it("creates recovery, holds the key at once, and is ready at its next start", async () => {
    const ann = await registerPerson(hs, "ann");
    const first = await device(ann, []);
    const recoveryKey = await newRecoveryKey(first);
    expect(recoveryKey).toMatch(/^([1-9A-HJ-NP-Za-km-z]{4} ){11}[1-9A-HJ-NP-Za-km-z]{4}$/);
    expect(first.seen.e2ees).toEqual([{ kind: "checking" }, { kind: "new-key", recoveryKey }]);
    expect(first.chat.e2ee).toEqual({ kind: "new-key", recoveryKey });
    expect(first.keys.load(ann.userId)).toBe(recoveryKey);
    expect(first.chat.heldRecoveryKey()).toBe(recoveryKey);
    stop(first);

    const again = await device(ann, [], { keys: first.keys });
    expect(await settled(again)).toEqual({ kind: "ready", backup: true });
  });

  it("finishes a set-up that stopped half-way at its next start", async () => {
    const cy = await registerPerson(hs, "cy");
    hs.hooks.failNext("PUT /user/{userId}/account_data/{type}", { status: 500 });
    const first = await device(cy, []);
    expect(await settled(first)).toMatchObject({ kind: "error" });
    expect(first.keys.load(cy.userId)).toBeNull();
    stop(first);

    const again = await device(cy, [], { keys: first.keys });
    const recoveryKey = await newRecoveryKey(again);
    expect(again.keys.load(cy.userId)).toBe(recoveryKey);

    // The new key opens the account on another device.
    const second = await device(await login(hs, cy, "CYSECOND"), []);
    expect(await settled(second)).toEqual({ kind: "needs-key" });
    await second.chat.enterRecoveryKey(recoveryKey);
    expect(second.chat.e2ee).toEqual({ kind: "ready", backup: true });
  });
});

describe("another device of the account", { timeout: 90_000 }, () => {
  it("locks earlier messages until the recovery key goes in, typed with blanks and line breaks", async () => {
    const { me, roomId, mine, theirs, recoveryKey, friendsKey } = await friends("bea");
    await theirs.chat.send(roomId, "before the second device");
    await bubble(mine, roomId, "before the second device");
    await backedUp(hs, me, roomId);

    const second = await device(await login(hs, me, "BEASECOND"), [roomId]);
    await eventually(() => second.seen.list(roomId).find((m) => m.kind === "undecryptable"), "the locked message");
    expect(await settled(second)).toEqual({ kind: "needs-key" });

    await expect(second.chat.enterRecoveryKey("EsTc 5rr1 4Jpb")).rejects.toThrow(NOT_A_RECOVERY_KEY);
    await expect(second.chat.enterRecoveryKey(recoveryKey.replace(/^./, "0"))).rejects.toThrow(NOT_A_RECOVERY_KEY);
    await expect(second.chat.enterRecoveryKey(friendsKey)).rejects.toThrow(WRONG_RECOVERY_KEY);
    expect(second.chat.e2ee).toEqual({ kind: "needs-key" });
    expect(second.chat.heldRecoveryKey()).toBeNull();

    const typed = `  ${recoveryKey.slice(0, 24)}\n${recoveryKey.slice(24).replace(/ /g, "  \t")}\r\n`;
    const restored = await second.chat.enterRecoveryKey(typed);
    expect(restored.imported).toBeGreaterThan(0);
    expect(restored.total).toBeGreaterThanOrEqual(restored.imported);
    expect(second.chat.e2ee).toEqual({ kind: "ready", backup: true });
    expect(second.chat.heldRecoveryKey()).toBe(recoveryKey);
    expect((await bubble(second, roomId, "before the second device")).kind).toBe("text");

    // A device of this browser that already holds the key needs no prompt, and one holding a key that no
    // longer fits (another account's, here) quietly asks for the right one.
    const third = await device(await login(hs, me, "BEATHIRD"), [roomId], { keys: second.keys });
    expect(await settled(third)).toEqual({ kind: "ready", backup: true });
    expect(third.seen.e2ees).toEqual([{ kind: "checking" }, { kind: "ready", backup: true }]);
    expect((await bubble(third, roomId, "before the second device")).kind).toBe("text");

    const staleKeys = new RecoveryKeyStore(memoryKV());
    staleKeys.save(me.userId, friendsKey);
    const fourth = await device(await login(hs, me, "BEAFOURTH"), [roomId], { keys: staleKeys });
    expect(await settled(fourth)).toEqual({ kind: "needs-key" });
  });

  it("opens a recovery key that another device sealed to its ask", async () => {
    const { me, roomId, mine, theirs } = await friends("dee");
    await theirs.chat.send(roomId, "for the asking device");
    await bubble(mine, roomId, "for the asking device");
    await backedUp(hs, me, roomId);

    const asking = await device(await login(hs, me, "DEEASKING"), [roomId]);
    expect(await settled(asking)).toEqual({ kind: "needs-key" });
    const asker = await newAsker();
    const ask = { id: "ask-1", pub: asker.pub };

    const answer = await sealHandoff(ask, { recoveryKey: mine.chat.heldRecoveryKey()! });
    const { recoveryKey } = await openHandoff(asker, { id: ask.id, ...answer });
    await asking.chat.enterRecoveryKey(recoveryKey);
    expect(asking.chat.e2ee).toEqual({ kind: "ready", backup: true });
    expect((await bubble(asking, roomId, "for the asking device")).kind).toBe("text");
  });
});

describe("a crypto engine that does not start", { timeout: 60_000 }, () => {
  /** IndexedDB whose first `failures` opens throw, as when another tab is creating the same database. */
  function indexedDBFailing(failures: number): { opens: () => number } {
    const real = indexedDB;
    let opens = 0;
    vi.stubGlobal("indexedDB", {
      open: (name: string, version?: number) => {
        opens += 1;
        if (opens <= failures) throw new DOMException("The database is being created elsewhere", "InvalidStateError");
        return real.open(name, version);
      },
      deleteDatabase: (name: string) => real.deleteDatabase(name),
      databases: () => real.databases(),
      cmp: (a: unknown, b: unknown) => real.cmp(a, b),
    });
    return { opens: () => opens };
  }

  it("gives up after three tries: encrypted rooms refuse to send, unencrypted ones still work", async () => {
    const eve = await registerPerson(hs, "eve");
    const friend = await registerPerson(hs, "eve-friend");
    const encrypted = await friendRoom(hs, eve, friend);
    const plain = await friendRoom(hs, eve, friend, false);
    const failing = indexedDBFailing(Infinity);
    const began = Date.now();
    const broken = await device(eve, [encrypted, plain], { indexedDB: true });

    expect(failing.opens()).toBe(3);
    expect(Date.now() - began).toBeGreaterThanOrEqual(600);
    expect(broken.seen.cryptos).toHaveLength(1);
    const [{ ok, reason }] = broken.seen.cryptos as [{ ok: boolean; reason: string }];
    expect(ok).toBe(false);
    expect(reason).toBeTruthy();
    expect(await settled(broken)).toEqual({ kind: "off", reason });

    await expect(broken.chat.send(encrypted, "secret")).rejects.toThrow(NO_ENCRYPTION);
    await broken.chat.send(plain, "in the clear");
    await eventually(() => broken.seen.find(plain, "in the clear")?.eventId, "the plain message sent");
  });

  it("reports only the start when a try before the last one fails", async () => {
    const fay = await registerPerson(hs, "fay");
    indexedDBFailing(1);
    const started = await device(fay, [], { indexedDB: true });
    expect(started.seen.cryptos).toEqual([{ ok: true }]);
    expect(await settled(started)).toMatchObject({ kind: "new-key" });
  });
});

describe("signing out", { timeout: 60_000 }, () => {
  it("wipes the device: signed out on the homeserver without a logged-out report, its stores gone", async () => {
    const gus = await registerPerson(hs, "gus");
    const leaving = await device(gus, []);
    await newRecoveryKey(leaving);
    const prefix = cryptoPrefix(gus.userId, gus.deviceId);
    expect(await databaseNames()).toContain(cryptoDatabases(prefix)[0]);

    running.delete(leaving);
    await leaving.chat.wipe();
    await new Promise((resolve) => setTimeout(resolve, 500));
    expect(leaving.seen.loggedOuts).toBe(0);
    expect(leaving.keys.load(gus.userId)).toBeNull();
    expect(leaving.chat.heldRecoveryKey()).toBeNull();
    expect(await api(hs, gus.accessToken, "GET", "/account/whoami")).toMatchObject({ status: 401 });
    const names = await databaseNames();
    expect(names.filter((name) => name.startsWith(prefix))).toEqual([]);
  });

  it("gives up on the homeserver after its time-out and deletes the stores anyway", async () => {
    const hal = await registerPerson(hs, "hal");
    const leaving = await device(hal, []);
    await newRecoveryKey(leaving);
    const prefix = cryptoPrefix(hal.userId, hal.deviceId);
    hs.hooks.delay("POST /logout", 20_000, 1);

    running.delete(leaving);
    const began = Date.now();
    await leaving.chat.wipe();
    const took = Date.now() - began;
    expect(took).toBeGreaterThanOrEqual(LOGOUT_TIMEOUT_MS - 50);
    expect(took).toBeLessThan(LOGOUT_TIMEOUT_MS + 3000);
    expect((await databaseNames()).filter((name) => name.startsWith(prefix))).toEqual([]);
  });

  it("reports a token the homeserver revoked once", async () => {
    const ivy = await registerPerson(hs, "ivy");
    const revoked = await device(ivy, [], { setUpEncryption: false });
    hs.hooks.revokeToken(ivy.accessToken);
    await eventually(() => revoked.seen.loggedOuts > 0, "the logged-out report");
    await new Promise((resolve) => setTimeout(resolve, 1000));
    expect(revoked.seen.loggedOuts).toBe(1);
  });

  it("stops the client only after the start's key-backup check, which would trip over a stopped engine", async () => {
    const jo = await registerPerson(hs, "jo");
    hs.hooks.delay("GET /room_keys/version", 400, 1);
    const started = await device(jo, [], { setUpEncryption: false });
    stop(started);
    // A stop under the check fails it inside the SDK, where nobody catches it: the test run would report it.
    await new Promise((resolve) => setTimeout(resolve, 800));
  });
});
