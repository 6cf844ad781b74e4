// Cross-signing, secret storage and key backup with real SDK clients: the account's first device sets
// them up, a second device restores earlier room keys with the recovery key, a device keeps its keys
// across a reload, and a device that signs out disappears for the others.
import "fake-indexeddb/auto";
import { HttpApiEvent } from "matrix-js-sdk";
import { decodeRecoveryKey } from "matrix-js-sdk/lib/crypto-api/index.js";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startHomeserver, type Homeserver } from "./server";
import { api, directRoom, eventually, login, register, REGISTRATION_TOKEN, type Credentials } from "./testing/api";
import { SdkClient } from "./testing/sdk";

let hs: Homeserver;
let aliceCreds: Credentials;
let bobCreds: Credentials;
let alice: SdkClient;
let bob: SdkClient;
let roomId: string;
let recoveryKey: string;
const running = new Set<SdkClient>();

async function start(credentials: Credentials, indexedDB = false): Promise<SdkClient> {
  const client = await SdkClient.start(hs, credentials, { indexedDB });
  running.add(client);
  return client;
}

async function stop(client: SdkClient): Promise<void> {
  running.delete(client);
  await client.stop();
}

/** Waits until every device of `of` that `by` can see has its keys on the server. */
async function keysVisible(by: Credentials, of: Credentials): Promise<void> {
  await eventually(async () => {
    const res = await api(hs, by.accessToken, "POST", "/keys/query", { device_keys: { [of.userId]: [of.deviceId] } });
    return res.json.device_keys?.[of.userId]?.[of.deviceId] !== undefined;
  }, `keys of ${of.deviceId}`);
}

/** Waits until the server's backup holds a key of the room's current sessions, uploaded in the background. */
async function backedUp(who: Credentials): Promise<void> {
  await eventually(
    async () => {
      const version = await api(hs, who.accessToken, "GET", "/room_keys/version");
      if (version.status !== 200) return false;
      const keys = await api(hs, who.accessToken, "GET", `/room_keys/keys/${roomId}?version=${version.json.version}`);
      return Object.keys(keys.json.sessions ?? {}).length > 0;
    },
    "room keys in the backup",
    25_000,
  );
}

beforeAll(async () => {
  hs = await startHomeserver({ registrationToken: REGISTRATION_TOKEN });
  aliceCreds = await register(hs, "alice");
  bobCreds = await register(hs, "bob");
  roomId = await directRoom(hs, aliceCreds, bobCreds);
  [alice, bob] = await Promise.all([start(aliceCreds), start(bobCreds)]);
  await Promise.all([keysVisible(aliceCreds, bobCreds), keysVisible(bobCreds, aliceCreds)]);
});

afterAll(async () => {
  await Promise.all([...running].map((client) => client.stop()));
  await hs?.close();
});

describe("recovery", () => {
  it("sets up cross-signing, secret storage and a key backup on the account's first device", async () => {
    const crypto = alice.client.getCrypto()!;
    expect(await crypto.userHasCrossSigningKeys(aliceCreds.userId, true)).toBe(false);
    const key = await crypto.createRecoveryKeyFromPassphrase();
    alice.secretStorageKey = { key: key.privateKey };
    // The first upload of cross-signing keys needs no interactive authentication.
    await crypto.bootstrapCrossSigning({
      setupNewCrossSigning: true,
      authUploadDeviceSigningKeys: async (makeRequest) => {
        await makeRequest(null);
      },
    });
    await crypto.bootstrapSecretStorage({
      createSecretStorageKey: async () => key,
      setupNewSecretStorage: true,
      setupNewKeyBackup: true,
    });
    await crypto.checkKeyBackupAndEnable();
    alice.secretStorageKey = undefined;
    recoveryKey = key.encodedPrivateKey!;

    expect(await crypto.userHasCrossSigningKeys(aliceCreds.userId, true)).toBe(true);
    expect(await crypto.getActiveSessionBackupVersion()).not.toBeNull();
    expect((await crypto.getDeviceVerificationStatus(aliceCreds.userId, aliceCreds.deviceId))?.crossSigningVerified).toBe(true);
    expect(await alice.client.secretStorage.getDefaultKeyId()).toBeTruthy();
  });

  it("lets a second device restore earlier messages from the backup with the recovery key", { timeout: 60_000 }, async () => {
    await bob.client.sendTextMessage(roomId, "before the second device");
    await alice.waitForText(roomId, "before the second device");
    await backedUp(aliceCreds);

    const secondCreds = await login(hs, aliceCreds, "SECOND");
    const second = await start(secondCreds);
    await second.waitForEvent(roomId, (e) => e.isDecryptionFailure(), "the locked message");
    const crypto = second.client.getCrypto()!;
    expect(await crypto.userHasCrossSigningKeys(aliceCreds.userId, true)).toBe(true);

    const keyId = (await second.client.secretStorage.getDefaultKeyId())!;
    const [, description] = (await second.client.secretStorage.getKey(keyId))!;
    const decoded = decodeRecoveryKey(recoveryKey);
    expect(await second.client.secretStorage.checkKey(decoded, description)).toBe(true);
    second.secretStorageKey = { keyId, key: decoded };
    await crypto.bootstrapCrossSigning({});
    await crypto.loadSessionBackupPrivateKeyFromSecretStorage();
    await crypto.checkKeyBackupAndEnable();
    const restored = await crypto.restoreKeyBackup();
    second.secretStorageKey = undefined;

    expect(restored.imported).toBeGreaterThan(0);
    await second.waitForText(roomId, "before the second device");
    expect((await crypto.getDeviceVerificationStatus(aliceCreds.userId, "SECOND"))?.crossSigningVerified).toBe(true);
    // Bob's client learns of the new signature through his device list and sees the device signed by alice.
    await eventually(async () => {
      const status = await bob.client.getCrypto()!.getDeviceVerificationStatus(aliceCreds.userId, "SECOND");
      return status?.signedByOwner;
    }, "bob seeing the second device signed");
  });

  it("keeps a device's crypto store across a reload", async () => {
    const reloadCreds = await login(hs, bobCreds, "RELOAD");
    const before = await start(reloadCreds, true);
    await keysVisible(aliceCreds, reloadCreds);
    // Alice's client encrypts for the new device once it has seen it in bob's device list.
    await eventually(async () => {
      const devices = await alice.client.getCrypto()!.getUserDeviceInfo([bobCreds.userId]);
      return devices.get(bobCreds.userId)?.has("RELOAD");
    }, "alice seeing the new device");
    await alice.client.sendTextMessage(roomId, "for the reloaded device");
    await before.waitForText(roomId, "for the reloaded device");
    await stop(before);

    const after = await start(reloadCreds, true);
    const message = await after.waitForText(roomId, "for the reloaded device");
    expect(message.isEncrypted()).toBe(true);
  });

  it("signs a device out: its sync ends, its keys go, and the others stop encrypting for it", async () => {
    const leavingCreds = await login(hs, aliceCreds, "LEAVING");
    const leaving = await start(leavingCreds);
    await eventually(async () => {
      const devices = await bob.client.getCrypto()!.getUserDeviceInfo([aliceCreds.userId]);
      return devices.get(aliceCreds.userId)?.has("LEAVING");
    }, "bob seeing the device");

    let loggedOut = false;
    leaving.client.on(HttpApiEvent.SessionLoggedOut, () => (loggedOut = true));
    await leaving.client.logout(false);
    await eventually(() => loggedOut, "the device's sync ending with an unknown token");
    await stop(leaving);

    const query = await api(hs, bobCreds.accessToken, "POST", "/keys/query", { device_keys: { [aliceCreds.userId]: [] } });
    expect(Object.keys(query.json.device_keys[aliceCreds.userId])).not.toContain("LEAVING");
    await eventually(async () => {
      const devices = await bob.client.getCrypto()!.getUserDeviceInfo([aliceCreds.userId]);
      return !devices.get(aliceCreds.userId)?.has("LEAVING");
    }, "bob forgetting the device");
    const whoami = await api(hs, leavingCreds.accessToken, "GET", "/account/whoami");
    expect(whoami).toMatchObject({ status: 401, json: { errcode: "M_UNKNOWN_TOKEN" } });
  });
});
