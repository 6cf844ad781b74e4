// A Matrix client stand-in with just the crypto, secret-storage, backup-version and room reads that the
// encryption side uses, for driving its timing with fake timers.
import type { MatrixClient } from "matrix-js-sdk";
import { encodeRecoveryKey } from "matrix-js-sdk/lib/crypto-api/index.js";
import { vi } from "vitest";

/** A well-formed recovery key that the fake's secret storage accepts. */
export const FAKE_RECOVERY_KEY = encodeRecoveryKey(new Uint8Array(32).fill(7))!;

export class FakeE2eeClient {
  /** Per room: whether its live timeline holds an event that failed to decrypt. */
  readonly locked = new Map<string, boolean>();
  /** The etag the backup-version query answers with; an Error makes the query fail. */
  etag: string | Error = "1";
  readonly etagQueries = vi.fn();

  readonly crypto = {
    bootstrapCrossSigning: vi.fn(async () => {}),
    loadSessionBackupPrivateKeyFromSecretStorage: vi.fn(async () => {}),
    checkKeyBackupAndEnable: vi.fn(async () => null),
    restoreKeyBackup: vi.fn(async () => ({ total: 3, imported: 2 })),
  };

  readonly secretStorage = {
    getDefaultKeyId: async () => "key1",
    getKey: async (keyId: string) => [keyId, { algorithm: "m.secret_storage.v1.aes-hmac-sha2" }],
    checkKey: async () => true,
  };

  readonly http = {
    authedRequest: async (method: string, path: string) => {
      this.etagQueries(method, path);
      if (this.etag instanceof Error) throw this.etag;
      return { version: "1", etag: this.etag };
    },
  };

  getCrypto(): unknown {
    return this.crypto;
  }

  getRoom(roomId: string): unknown {
    if (!this.locked.has(roomId)) return null;
    const events = [{ isDecryptionFailure: () => this.locked.get(roomId) }];
    return { getLiveTimeline: () => ({ getEvents: () => events }) };
  }

  get asClient(): MatrixClient {
    return this as unknown as MatrixClient;
  }
}
