// Cross-signing, secret storage and key backup with real SDK clients: the account's first device sets
// them up, a second device restores earlier room keys with the recovery key, a device keeps its keys
// across a reload, and a device that signs out disappears for the others.
import "fake-indexeddb/auto";
import { HttpApiEvent } from "matrix-js-sdk";
import { decodeRecoveryKey } from "matrix-js-sdk/lib/crypto-api/index.js";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { api, eventually, login, type Credentials } from "./testing/api";
import { SdkClient, startChatPair, waitForDeviceKeys, type ChatPair } from "./testing/sdk";

let chat: ChatPair;
let recoveryKey: string;
/** Clients a test starts besides alice's and bob's first devices. */
const extra = new Set<SdkClient>();

async function start(credentials: Credentials, indexedDB = false): Promise<SdkClient> {
  const client = await SdkClient.start(chat.hs, credentials, { indexedDB });
  extra.add(client);
  return client;
}

async function stop(client: SdkClient): Promise<void> {
  extra.delete(client);
  await client.stop();
}

/** Waits until the server's backup holds a key of the room's sessions, which the device uploads in the background. */
async function backedUp(who: Credentials): Promise<void> {
  await eventually(
    async () => {
      const version = await api(chat.hs, who.accessToken, "GET", "/room_keys/version");
      if (version.status !== 200) return false;
      const path = `/room_keys/keys/${chat.roomId}?version=${version.json.version}`;
      return Object.keys((await api(chat.hs, who.accessToken, "GET", path)).json.sessions ?? {}).length > 0;
    },
    "room keys in the backup",
    25_000,
  );
}

beforeAll(async () => {
  chat = await startChatPair();
});

afterAll(async () => {
  await Promise.all([...extra].map((client) => client.stop()));
  await chat?.close();
});

describe("recovery", () => {
  it("sets up cross-signing, secret storage and a key backup on the account's first device", async () => {
    const crypto = chat.alice.client.getCrypto()!;
    expect(await crypto.userHasCrossSigningKeys(chat.aliceCreds.userId, true)).toBe(false);
    const key = await crypto.createRecoveryKeyFromPassphrase();
    chat.alice.secretStorageKey = { key: key.privateKey };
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
    chat.alice.secretStorageKey = undefined;
    recoveryKey = key.encodedPrivateKey!;

    expect(await crypto.userHasCrossSigningKeys(chat.aliceCreds.userId, true)).toBe(true);
    expect(await crypto.getActiveSessionBackupVersion()).not.toBeNull();
    expect(
      (await crypto.getDeviceVerificationStatus(chat.aliceCreds.userId, chat.aliceCreds.deviceId))?.crossSigningVerified,
    ).toBe(true);
    expect(await chat.alice.client.secretStorage.getDefaultKeyId()).toBeTruthy();
  });

  it("lets a second device restore earlier messages from the backup with the recovery key", { timeout: 60_000 }, async () => {
    await chat.bob.client.sendTextMessage(chat.roomId, "before the second device");
    await chat.alice.waitForText(chat.roomId, "before the second device");
    await backedUp(chat.aliceCreds);

    const secondCreds = await login(chat.hs, chat.aliceCreds, "SECOND");
    const second = await start(secondCreds);
    await second.waitForEvent(chat.roomId, (e) => e.isDecryptionFailure(), "the locked message");
    const crypto = second.client.getCrypto()!;
    expect(await crypto.userHasCrossSigningKeys(chat.aliceCreds.userId, true)).toBe(true);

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
    await second.waitForText(chat.roomId, "before the second device");
    expect((await crypto.getDeviceVerificationStatus(chat.aliceCreds.userId, "SECOND"))?.crossSigningVerified).toBe(true);
    // Bob's client learns of the new signature through his device list and sees the device signed by alice.
    await eventually(async () => {
      const status = await chat.bob.client.getCrypto()!.getDeviceVerificationStatus(chat.aliceCreds.userId, "SECOND");
      return status?.signedByOwner;
    }, "bob seeing the second device signed");
  });

  it("keeps a device's crypto store across a reload", async () => {
    const reloadCreds = await login(chat.hs, chat.bobCreds, "RELOAD");
    const before = await start(reloadCreds, true);
    await waitForDeviceKeys(chat.hs, chat.aliceCreds, reloadCreds);
    // Alice's client encrypts for the new device once it has seen it in bob's device list.
    await eventually(async () => {
      const devices = await chat.alice.client.getCrypto()!.getUserDeviceInfo([chat.bobCreds.userId]);
      return devices.get(chat.bobCreds.userId)?.has("RELOAD");
    }, "alice seeing the new device");
    await chat.alice.client.sendTextMessage(chat.roomId, "for the reloaded device");
    await before.waitForText(chat.roomId, "for the reloaded device");
    await stop(before);

    const after = await start(reloadCreds, true);
    const message = await after.waitForText(chat.roomId, "for the reloaded device");
    expect(message.isEncrypted()).toBe(true);
  });

  it("signs a device out: its sync ends, its keys go, and the others stop encrypting for it", async () => {
    const leavingCreds = await login(chat.hs, chat.aliceCreds, "LEAVING");
    const leaving = await start(leavingCreds);
    await eventually(async () => {
      const devices = await chat.bob.client.getCrypto()!.getUserDeviceInfo([chat.aliceCreds.userId]);
      return devices.get(chat.aliceCreds.userId)?.has("LEAVING");
    }, "bob seeing the device");

    let loggedOut = false;
    leaving.client.on(HttpApiEvent.SessionLoggedOut, () => (loggedOut = true));
    await leaving.client.logout(false);
    await eventually(() => loggedOut, "the device's sync ending with an unknown token");
    await stop(leaving);

    const query = await api(chat.hs, chat.bobCreds.accessToken, "POST", "/keys/query", {
      device_keys: { [chat.aliceCreds.userId]: [] },
    });
    expect(Object.keys(query.json.device_keys[chat.aliceCreds.userId])).not.toContain("LEAVING");
    await eventually(async () => {
      const devices = await chat.bob.client.getCrypto()!.getUserDeviceInfo([chat.aliceCreds.userId]);
      return !devices.get(chat.aliceCreds.userId)?.has("LEAVING");
    }, "bob forgetting the device");
    const whoami = await api(chat.hs, leavingCreds.accessToken, "GET", "/account/whoami");
    expect(whoami).toMatchObject({ status: 401, json: { errcode: "M_UNKNOWN_TOKEN" } });
  });
});
