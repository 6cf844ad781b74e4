// The chat service's encryption side: the account's recovery set-up, recovery-key entry and the restores that
// follow it, the secret-storage key the SDK asks for meanwhile, and the sign-out wipe of the device.
import { ClientPrefix, type MatrixClient, Method } from "matrix-js-sdk";
import {
  type CryptoApi,
  type CryptoCallbacks,
  decodeRecoveryKey,
  encodeRecoveryKey,
  type KeyBackupRestoreResult,
} from "matrix-js-sdk/lib/crypto-api/index.js";
import type { RecoveryKeyStore } from "./cryptoStore";
import {
  describeE2eeError,
  E2EE_UNAVAILABLE,
  type E2eeState,
  LOGOUT_TIMEOUT_MS,
  NO_RECOVERY,
  normaliseRecoveryKey,
  NOT_A_RECOVERY_KEY,
  RESTORE_RETRY_MS,
  WRONG_RECOVERY_KEY,
} from "./e2ee";

/** What the encryption side needs of the chat service that it belongs to. */
export interface EncryptionHost {
  /** The service's client: null before the start and once stopped. */
  client(): MatrixClient | null;
  /** The signed-in Matrix user and device; empty before the start. */
  userId(): string;
  deviceId(): string;
  watched(): Iterable<string>;
  markChanged(roomId: string): void;
  /** Every change of the state. */
  report(state: E2eeState): void;
}

/** The secrets the account keeps in secret storage once recovery is complete. */
const RECOVERY_SECRETS = [
  "m.cross_signing.master",
  "m.cross_signing.self_signing",
  "m.cross_signing.user_signing",
  "m.megolm_backup.v1",
] as const;

interface HeldKey {
  keyId: string | null;
  key: Uint8Array<ArrayBuffer>;
}

export class ChatEncryption {
  private now: E2eeState = { kind: "checking" };
  /** The secret-storage key, only while a set-up or a restore runs. */
  private held: HeldKey | null = null;

  /** The secret-storage callbacks to create the client with. */
  readonly callbacks: CryptoCallbacks = {
    getSecretStorageKey: async ({ keys }) => {
      const held = this.held;
      if (!held) return null;
      const ids = Object.keys(keys);
      const keyId = held.keyId !== null && ids.includes(held.keyId) ? held.keyId : ids[0];
      return keyId === undefined ? null : [keyId, held.key];
    },
    // The SDK reports a key that it has just created under its new id.
    cacheSecretStorageKey: (keyId, _description, key) => {
      if (this.held) this.held = { keyId, key };
    },
  };

  constructor(
    private readonly host: EncryptionHost,
    private readonly recoveryKeys?: RecoveryKeyStore,
  ) {}

  get state(): E2eeState {
    return this.now;
  }

  /** The recovery key this browser holds for the signed-in user; none before the start. */
  heldRecoveryKey(): string | null {
    const me = this.host.userId();
    return me ? (this.recoveryKeys?.load(me) ?? null) : null;
  }

  /**
   * Decides the state after the first sync: creates recovery on the account's first device, finishes a set-up
   * that stopped half-way, enters a held recovery key, or asks for one.
   */
  async setUp(client: MatrixClient, options: { cryptoError: string | null; backupCheck: Promise<void> }): Promise<void> {
    const crypto = client.getCrypto();
    if (!crypto) {
      this.set(client, { kind: "off", reason: options.cryptoError ?? E2EE_UNAVAILABLE });
      return;
    }
    this.set(client, { kind: "checking" });
    try {
      const hasCrossSigning = await crypto.userHasCrossSigningKeys(this.host.userId(), true);
      if (!this.current(client)) return;
      if (!hasCrossSigning || (await this.unfinishedHere(client, crypto))) {
        await this.createRecovery(client, crypto, !hasCrossSigning);
        return;
      }
      if (await this.crossSignedHere(crypto)) {
        // Whether a backup is active is known once the start's backup check has settled.
        await options.backupCheck;
        const version = await crypto.getActiveSessionBackupVersion();
        this.set(client, { kind: "ready", backup: version !== null });
        return;
      }
      const held = this.heldRecoveryKey();
      if (held) {
        try {
          await this.enterRecoveryKey(held);
          return;
        } catch {
          // Recovery was reset elsewhere since this key was saved: ask for the new one.
        }
      }
      this.set(client, { kind: "needs-key" });
    } catch (error) {
      this.set(client, { kind: "error", message: describeE2eeError(error) });
    }
  }

  /** Unlocks this device with a recovery key, restores the key backup and resolves with its counts. */
  async enterRecoveryKey(text: string): Promise<KeyBackupRestoreResult> {
    const client = this.host.client();
    const crypto = client?.getCrypto();
    if (!client || !crypto) throw new Error(E2EE_UNAVAILABLE);
    let key: Uint8Array<ArrayBuffer>;
    try {
      key = decodeRecoveryKey(normaliseRecoveryKey(text));
    } catch {
      throw new Error(NOT_A_RECOVERY_KEY);
    }
    const keyId = await client.secretStorage.getDefaultKeyId();
    const description = keyId ? (await client.secretStorage.getKey(keyId))?.[1] : undefined;
    if (!keyId || !description) throw new Error(NO_RECOVERY);
    if (!(await client.secretStorage.checkKey(key, description))) throw new Error(WRONG_RECOVERY_KEY);

    let restored: KeyBackupRestoreResult;
    this.held = { keyId, key };
    try {
      await crypto.bootstrapCrossSigning({});
      await crypto.loadSessionBackupPrivateKeyFromSecretStorage();
      await crypto.checkKeyBackupAndEnable();
      restored = await crypto.restoreKeyBackup();
    } finally {
      this.held = null;
    }
    if (this.current(client)) {
      this.recoveryKeys?.save(this.host.userId(), encodeRecoveryKey(key) ?? text.trim());
      this.set(client, { kind: "ready", backup: true });
      for (const roomId of this.host.watched()) this.host.markChanged(roomId);
      void backupEtag(client).then((etag) => this.restoreLater(client, etag, 0));
    }
    return { total: restored.total, imported: restored.imported };
  }

  /**
   * Signs the device out and deletes its local stores. Listeners go first, so that the sync failing after the
   * logout is not taken for a sign-out from elsewhere; the logout comes before the stop, which aborts requests.
   */
  async wipe(stop: () => Promise<void>, cryptoPrefix: string | null): Promise<void> {
    const client = this.host.client();
    const me = this.host.userId();
    if (me) this.recoveryKeys?.clear(me);
    if (client) {
      client.removeAllListeners();
      // A failed or slow logout still ends in the stores being deleted.
      await within(
        LOGOUT_TIMEOUT_MS,
        client.logout(false).catch(() => {}),
      );
    }
    await stop();
    if (client) {
      await client.clearStores(cryptoPrefix ? { cryptoDatabasePrefix: cryptoPrefix } : {}).catch(() => {});
    }
  }

  private current(client: MatrixClient): boolean {
    return this.host.client() === client;
  }

  /** Records and reports a change, unless the service has stopped or moved to another client meanwhile. */
  private set(client: MatrixClient, state: E2eeState): void {
    if (!this.current(client)) return;
    this.now = state;
    this.host.report(state);
  }

  /** The account's first device: new cross-signing (or the existing one), secret storage and a key backup. */
  private async createRecovery(client: MatrixClient, crypto: CryptoApi, newCrossSigning: boolean): Promise<void> {
    const key = await crypto.createRecoveryKeyFromPassphrase();
    this.held = { keyId: null, key: key.privateKey };
    try {
      if (newCrossSigning) {
        await crypto.bootstrapCrossSigning({
          setupNewCrossSigning: true,
          // The homeserver takes the account's first cross-signing keys without interactive authentication.
          authUploadDeviceSigningKeys: async (makeRequest) => {
            await makeRequest(null);
          },
        });
      }
      await crypto.bootstrapSecretStorage({
        createSecretStorageKey: async () => key,
        setupNewSecretStorage: true,
        setupNewKeyBackup: true,
      });
      await crypto.checkKeyBackupAndEnable();
    } finally {
      this.held = null;
    }
    const text = key.encodedPrivateKey ?? encodeRecoveryKey(key.privateKey) ?? "";
    this.recoveryKeys?.save(this.host.userId(), text);
    this.set(client, { kind: "new-key", recoveryKey: text });
  }

  /**
   * A set-up that stopped half-way on this device: it holds every cross-signing private key, but secret storage
   * lacks one of the secrets that recovery needs (its key was never shown, so nobody could open it anyway).
   */
  private async unfinishedHere(client: MatrixClient, crypto: CryptoApi): Promise<boolean> {
    const { masterKey, selfSigningKey, userSigningKey } = (await crypto.getCrossSigningStatus()).privateKeysCachedLocally;
    if (!masterKey || !selfSigningKey || !userSigningKey) return false;
    const keyId = await client.secretStorage.getDefaultKeyId();
    if (!keyId) return true;
    for (const secret of RECOVERY_SECRETS) {
      const keys = await client.secretStorage.isStored(secret);
      if (!keys || !(keyId in keys)) return true;
    }
    return false;
  }

  private async crossSignedHere(crypto: CryptoApi): Promise<boolean> {
    const status = await crypto.getDeviceVerificationStatus(this.host.userId(), this.host.deviceId());
    if (!status?.crossSigningVerified) return false;
    return (await crypto.getCrossSigningStatus()).privateKeysCachedLocally.selfSigningKey;
  }

  /**
   * The restores after a recovery key went in, each after its pause: the newest keys reach the backup only some
   * seconds after their messages. They stop once every watched room reads everything, and download the backup
   * only when its etag moved (or could not be read).
   */
  private restoreLater(client: MatrixClient, lastEtag: string | null, attempt: number): void {
    const pause = RESTORE_RETRY_MS[attempt];
    if (pause === undefined) return;
    setTimeout(async () => {
      if (!this.current(client) || !this.anyUndecryptable(client)) return;
      const etag = await backupEtag(client);
      // The service may have stopped during the query; a restore then would run on a freed engine.
      if (!this.current(client)) return;
      if (etag === null || etag !== lastEtag) {
        await client
          .getCrypto()
          ?.restoreKeyBackup()
          .catch(() => {});
      }
      this.restoreLater(client, etag, attempt + 1);
    }, pause);
  }

  private anyUndecryptable(client: MatrixClient): boolean {
    for (const roomId of this.host.watched()) {
      const events = client.getRoom(roomId)?.getLiveTimeline().getEvents() ?? [];
      if (events.some((event) => event.isDecryptionFailure())) return true;
    }
    return false;
  }
}

/** The key backup's etag, which moves whenever keys are added; null when it cannot be read. */
async function backupEtag(client: MatrixClient): Promise<string | null> {
  try {
    const info = await client.http.authedRequest<{ etag?: unknown }>(Method.Get, "/room_keys/version", undefined, undefined, {
      prefix: ClientPrefix.V3,
    });
    return typeof info.etag === "string" ? info.etag : null;
  } catch {
    return null;
  }
}

/** Resolves when the promise settles, or after `ms` when it takes longer. */
async function within(ms: number, promise: Promise<unknown>): Promise<void> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  try {
    await Promise.race([promise, new Promise((resolve) => (timer = setTimeout(resolve, ms)))]);
  } finally {
    clearTimeout(timer);
  }
}
