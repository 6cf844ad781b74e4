// The encryption side's own rules, on a stand-in client: key entry checks, the held secret-storage key and the
// timing of the restores. The flows with real clients are in e2eeDevices.test.ts.
import type { MatrixClient } from "matrix-js-sdk";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { RecoveryKeyStore } from "./cryptoStore";
import { E2EE_UNAVAILABLE, NO_RECOVERY, NOT_A_RECOVERY_KEY, WRONG_RECOVERY_KEY } from "./e2ee";
import { ChatEncryption } from "./e2eeService";
import { memoryKV } from "./session";
import { FAKE_RECOVERY_KEY, FakeE2eeClient } from "./test/fakeE2eeClient";

const ROOM = "!room:hs";
const KEYS = { key1: {}, other: {} } as never;

function harness() {
  const fake = new FakeE2eeClient();
  fake.locked.set(ROOM, true);
  const host = {
    current: fake.asClient as MatrixClient | null,
    changed: [] as string[],
    reports: [] as unknown[],
  };
  const keys = new RecoveryKeyStore(memoryKV());
  const encryption = new ChatEncryption(
    {
      client: () => host.current,
      userId: () => "@ann:hs",
      deviceId: () => "KSWEBABCDEFGHJK",
      watched: () => [ROOM],
      markChanged: (roomId) => host.changed.push(roomId),
      report: (state) => host.reports.push(state),
    },
    keys,
  );
  return { fake, host, keys, encryption };
}

describe("entering a recovery key", () => {
  it("unlocks the device, keeps the key in its canonical form and lists the rooms again", async () => {
    const { encryption, keys, host } = harness();
    const pasted = `\n  ${FAKE_RECOVERY_KEY.replace(/ /g, "\t")}  \n`;
    await expect(encryption.enterRecoveryKey(pasted)).resolves.toEqual({ total: 3, imported: 2 });
    expect(keys.load("@ann:hs")).toBe(FAKE_RECOVERY_KEY);
    expect(encryption.state).toEqual({ kind: "ready", backup: true });
    expect(host.reports).toEqual([{ kind: "ready", backup: true }]);
    expect(host.changed).toEqual([ROOM]);
  });

  it.each([
    ["no crypto engine", (f: FakeE2eeClient) => void (f.getCrypto = () => undefined), FAKE_RECOVERY_KEY, E2EE_UNAVAILABLE],
    ["text that is no key", () => {}, "EsTc 5rr1 4Jpb", NOT_A_RECOVERY_KEY],
    ["a key with one character changed", () => {}, FAKE_RECOVERY_KEY.replace(/^./, "X"), NOT_A_RECOVERY_KEY],
    [
      "no default secret-storage key",
      (f: FakeE2eeClient) => void (f.secretStorage.getDefaultKeyId = async () => null as never),
      FAKE_RECOVERY_KEY,
      NO_RECOVERY,
    ],
    [
      "no description of the key",
      (f: FakeE2eeClient) => void (f.secretStorage.getKey = async () => null as never),
      FAKE_RECOVERY_KEY,
      NO_RECOVERY,
    ],
    [
      "a key of another account",
      (f: FakeE2eeClient) => void (f.secretStorage.checkKey = async () => false),
      FAKE_RECOVERY_KEY,
      WRONG_RECOVERY_KEY,
    ],
  ])("refuses with %s", async (_what, arrange, text, message) => {
    const { encryption, fake, keys, host } = harness();
    arrange(fake);
    await expect(encryption.enterRecoveryKey(text)).rejects.toThrow(message);
    expect(keys.load("@ann:hs")).toBeNull();
    expect(host.reports).toEqual([]);
    expect(fake.crypto.restoreKeyBackup).not.toHaveBeenCalled();
  });

  it("is unavailable before the start", async () => {
    const { encryption, host } = harness();
    host.current = null;
    await expect(encryption.enterRecoveryKey(FAKE_RECOVERY_KEY)).rejects.toThrow(E2EE_UNAVAILABLE);
  });

  it("lends the SDK the key only while it restores, failed or not", async () => {
    const { encryption, fake } = harness();
    const asked: unknown[] = [];
    const ask = () => encryption.callbacks.getSecretStorageKey!({ keys: KEYS }, "m.cross_signing.master");
    fake.crypto.bootstrapCrossSigning.mockImplementation(async () => void asked.push(await ask()));
    fake.crypto.restoreKeyBackup.mockRejectedValueOnce(new Error("backup download failed"));

    expect(await ask()).toBeNull();
    await expect(encryption.enterRecoveryKey(FAKE_RECOVERY_KEY)).rejects.toThrow("backup download failed");
    expect(asked).toEqual([["key1", expect.any(Uint8Array)]]);
    expect(await ask()).toBeNull();
    expect(encryption.state).toEqual({ kind: "checking" });
  });
});

describe("the secret-storage callbacks", () => {
  it("give the held key under its own id when asked for it, else under the first id asked for", async () => {
    const { encryption, fake } = harness();
    const answers: unknown[] = [];
    fake.secretStorage.getDefaultKeyId = async () => "other";
    fake.crypto.bootstrapCrossSigning.mockImplementation(async () => {
      const get = encryption.callbacks.getSecretStorageKey!;
      answers.push((await get({ keys: KEYS }, "s"))?.[0]);
      answers.push((await get({ keys: { key9: {} } as never }, "s"))?.[0]);
      answers.push(await get({ keys: {} }, "s"));
      // A key the SDK has just created is held under its new id from then on.
      encryption.callbacks.cacheSecretStorageKey!("key9", {} as never, new Uint8Array(32));
      answers.push((await get({ keys: KEYS }, "s"))?.[0]);
    });
    await encryption.enterRecoveryKey(FAKE_RECOVERY_KEY);
    expect(answers).toEqual(["other", "key9", null, "key1"]);
  });

  it("hold nothing that the SDK reports outside a set-up or restore", async () => {
    const { encryption } = harness();
    encryption.callbacks.cacheSecretStorageKey!("key1", {} as never, new Uint8Array(32));
    expect(await encryption.callbacks.getSecretStorageKey!({ keys: KEYS }, "s")).toBeNull();
  });
});

describe("restores after a recovery key", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  async function entered() {
    const h = harness();
    await h.encryption.enterRecoveryKey(FAKE_RECOVERY_KEY);
    await vi.advanceTimersByTimeAsync(0);
    h.fake.crypto.restoreKeyBackup.mockClear();
    h.fake.etagQueries.mockClear();
    return h;
  }

  it("try after 5, 10, 15 and 30 s while a room stays locked, downloading only when the etag moved", async () => {
    const { fake } = await entered();
    const restores = () => fake.crypto.restoreKeyBackup.mock.calls.length;

    await vi.advanceTimersByTimeAsync(4999);
    expect(fake.etagQueries).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(fake.etagQueries).toHaveBeenCalledWith("GET", "/room_keys/version");
    expect(restores()).toBe(0); // the etag is the one read when the key went in

    fake.etag = "2";
    await vi.advanceTimersByTimeAsync(10_000);
    expect(restores()).toBe(1);

    fake.etag = new Error("offline");
    await vi.advanceTimersByTimeAsync(15_000);
    expect(restores()).toBe(2);

    fake.etag = "2";
    fake.crypto.restoreKeyBackup.mockRejectedValueOnce(new Error("ignored"));
    await vi.advanceTimersByTimeAsync(30_000);
    expect(restores()).toBe(3); // after a failed etag query there is nothing to compare with

    await vi.advanceTimersByTimeAsync(120_000);
    expect(fake.etagQueries).toHaveBeenCalledTimes(4);
    expect(restores()).toBe(3);
  });

  it("stop once every watched room reads everything", async () => {
    const { fake } = await entered();
    fake.etag = "2";
    fake.locked.set(ROOM, false);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(fake.etagQueries).not.toHaveBeenCalled();
    expect(fake.crypto.restoreKeyBackup).not.toHaveBeenCalled();
  });

  it("stop when the service stopped", async () => {
    const { fake, host } = await entered();
    fake.etag = "2";
    host.current = null;
    await vi.advanceTimersByTimeAsync(120_000);
    expect(fake.etagQueries).not.toHaveBeenCalled();
  });

  it("restore nothing when the service stopped while the etag was being read", async () => {
    const { fake, host } = await entered();
    fake.etag = "2";
    fake.etagQueries.mockImplementation(() => (host.current = null));
    await vi.advanceTimersByTimeAsync(120_000);
    expect(fake.etagQueries).toHaveBeenCalledTimes(1);
    expect(fake.crypto.restoreKeyBackup).not.toHaveBeenCalled();
  });
});
