// This device's key material outside the Matrix SDK: the crypto databases' names, the held recovery key and
// the asking key pair. No SDK import, so the page can use it before the chat module has loaded.

import type { Asker } from "./handoff";
import { type KV, tryGet, tryRemove, trySet } from "./session";

/** The prefix of one signed-in device's crypto databases. */
export function cryptoPrefix(userId: string, deviceId: string): string {
  return `kestrune:${userId}:${deviceId}`;
}

/** Where one device's messages that did not send are kept: every room's under one key, dropped at sign-out. */
export function unsentKey(userId: string, deviceId: string): string {
  return `kestrune.unsent.${userId}.${deviceId}`;
}

/** The two IndexedDB databases the crypto engine keeps under a prefix. */
export function cryptoDatabases(prefix: string): [string, string] {
  return [`${prefix}::matrix-sdk-crypto`, `${prefix}::matrix-sdk-crypto-meta`];
}

/**
 * Deletes a device's two crypto databases at the same time. Each counts as finished on success, on error, when
 * blocked by a connection held open elsewhere, or when the request cannot be made. Never fails.
 */
export async function deleteCryptoStores(
  prefix: string,
  databases: IDBFactory | undefined = globalThis.indexedDB,
): Promise<void> {
  if (!databases) return;
  await Promise.all(
    cryptoDatabases(prefix).map(
      (name) =>
        new Promise<void>((done) => {
          try {
            const request = databases.deleteDatabase(name);
            request.onsuccess = () => done();
            request.onerror = () => done();
            request.onblocked = () => done();
          } catch {
            done();
          }
        }),
    ),
  );
}

/** The recovery key this browser holds, per Matrix user id. Storage failures are swallowed. */
export class RecoveryKeyStore {
  constructor(private readonly kv: KV) {}

  /** The key's text, or null when none is held or storage fails. */
  load(userId: string): string | null {
    return tryGet(this.kv, recoveryKeyName(userId)) || null;
  }

  /** A failed save only means that Settings can't show the key again. */
  save(userId: string, recoveryKey: string): void {
    trySet(this.kv, recoveryKeyName(userId), recoveryKey);
  }

  clear(userId: string): void {
    tryRemove(this.kv, recoveryKeyName(userId));
  }
}

/** The asking key pair per user and device, so that an answer that came while the page was closed still opens. */
export class AskerStore {
  constructor(private readonly kv: KV) {}

  /** The pair, only when the stored text parses and has a text `pub` and a `jwk`. */
  load(userId: string, deviceId: string): Asker | null {
    const text = tryGet(this.kv, askerName(userId, deviceId));
    if (!text) return null;
    try {
      const value: unknown = JSON.parse(text);
      if (typeof value !== "object" || value === null) return null;
      const { pub, jwk } = value as { pub?: unknown; jwk?: unknown };
      if (typeof pub !== "string" || typeof jwk !== "object" || jwk === null) return null;
      return { pub, jwk: jwk as JsonWebKey };
    } catch {
      return null;
    }
  }

  /** A failed save means that a reload asks again with a new pair. */
  save(userId: string, deviceId: string, asker: Asker): void {
    trySet(this.kv, askerName(userId, deviceId), JSON.stringify({ pub: asker.pub, jwk: asker.jwk }));
  }

  clear(userId: string, deviceId: string): void {
    tryRemove(this.kv, askerName(userId, deviceId));
  }
}

function recoveryKeyName(userId: string): string {
  return "kestrune.recoveryKey." + userId;
}

function askerName(userId: string, deviceId: string): string {
  return `kestrune.keyAsk.${userId}.${deviceId}`;
}
