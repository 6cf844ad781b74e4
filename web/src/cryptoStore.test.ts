import { IDBFactory } from "fake-indexeddb";
import { describe, expect, it } from "vitest";
import { AskerStore, cryptoPrefix, deleteCryptoStores, RecoveryKeyStore } from "./cryptoStore";
import { newAsker } from "./handoff";
import { memoryKV } from "./session";
import { failingKV, fullKV } from "./test/fakeStorage";

const PREFIX = cryptoPrefix("@ann:hs", "KSWEBABCDEFGHJK");

function open(databases: IDBFactory, name: string): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const request = databases.open(name);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

async function names(databases: IDBFactory): Promise<string[]> {
  return (await databases.databases()).map((db) => db.name!).sort();
}

describe("crypto databases", () => {
  it("names them after the user and the device", () => {
    expect(PREFIX).toBe("kestrune:@ann:hs:KSWEBABCDEFGHJK");
  });

  it("deletes the device's two databases and nothing else", async () => {
    const databases = new IDBFactory();
    const other = cryptoPrefix("@ann:hs", "KSWEBOTHERDEVCE");
    for (const name of [`${PREFIX}::matrix-sdk-crypto`, `${PREFIX}::matrix-sdk-crypto-meta`, `${other}::matrix-sdk-crypto`]) {
      (await open(databases, name)).close();
    }
    await deleteCryptoStores(PREFIX, databases);
    expect(await names(databases)).toEqual([`${other}::matrix-sdk-crypto`]);
  });

  it("resolves when another tab holds a database open", async () => {
    const databases = new IDBFactory();
    const held = await open(databases, `${PREFIX}::matrix-sdk-crypto`);
    await deleteCryptoStores(PREFIX, databases);
    held.close();
  });

  it("resolves without IndexedDB, and when a delete fails or cannot even be asked for", async () => {
    await deleteCryptoStores(PREFIX, undefined);
    const throwing = {
      deleteDatabase: () => {
        throw new DOMException("denied", "SecurityError");
      },
    };
    await deleteCryptoStores(PREFIX, throwing as unknown as IDBFactory);
    const failing = {
      deleteDatabase: () => {
        const request = {} as IDBOpenDBRequest;
        queueMicrotask(() => request.onerror?.(new Event("error")));
        return request;
      },
    };
    await deleteCryptoStores(PREFIX, failing as unknown as IDBFactory);
  });
});

describe("recovery key store", () => {
  it("keeps one key per Matrix user under its storage key", () => {
    const kv = memoryKV();
    const keys = new RecoveryKeyStore(kv);
    keys.save("@ann:hs", "EsTc 5rr1");
    keys.save("@bob:hs", "Bb0b");
    expect(kv.getItem("kestrune.recoveryKey.@ann:hs")).toBe("EsTc 5rr1");
    expect(keys.load("@ann:hs")).toBe("EsTc 5rr1");
    keys.clear("@ann:hs");
    expect(keys.load("@ann:hs")).toBeNull();
    expect(keys.load("@bob:hs")).toBe("Bb0b");
  });

  it.each([
    ["blocked", failingKV()],
    ["full", fullKV()],
  ])("swallows %s storage", (_what, kv) => {
    const keys = new RecoveryKeyStore(kv);
    expect(() => keys.save("@ann:hs", "k")).not.toThrow();
    expect(keys.load("@ann:hs")).toBeNull();
    expect(() => keys.clear("@ann:hs")).not.toThrow();
  });
});

describe("asker store", () => {
  const NAME = "kestrune.keyAsk.@ann:hs.KSWEBABCDEFGHJK";

  it("keeps the pair per user and device as JSON with pub and jwk", async () => {
    const kv = memoryKV();
    const askers = new AskerStore(kv);
    const asker = await newAsker();
    askers.save("@ann:hs", "KSWEBABCDEFGHJK", asker);
    expect(JSON.parse(kv.getItem(NAME)!)).toEqual({ pub: asker.pub, jwk: asker.jwk });
    expect(askers.load("@ann:hs", "KSWEBABCDEFGHJK")).toEqual(asker);
    expect(askers.load("@ann:hs", "KSWEBOTHERDEVCE")).toBeNull();
    askers.clear("@ann:hs", "KSWEBABCDEFGHJK");
    expect(askers.load("@ann:hs", "KSWEBABCDEFGHJK")).toBeNull();
  });

  it.each([
    ["text that is not JSON", "{pub"],
    ["JSON null", "null"],
    ["a number", "7"],
    ["no jwk", JSON.stringify({ pub: "p" })],
    ["a jwk that is not an object", JSON.stringify({ pub: "p", jwk: "k" })],
    ["a pub that is not text", JSON.stringify({ pub: 1, jwk: {} })],
  ])("gives none for %s", (_what, text) => {
    const kv = memoryKV();
    kv.setItem(NAME, text);
    expect(new AskerStore(kv).load("@ann:hs", "KSWEBABCDEFGHJK")).toBeNull();
  });

  it("swallows blocked storage", async () => {
    const askers = new AskerStore(failingKV());
    expect(() => askers.save("@ann:hs", "D", { pub: "p", jwk: {} })).not.toThrow();
    expect(askers.load("@ann:hs", "D")).toBeNull();
    expect(() => askers.clear("@ann:hs", "D")).not.toThrow();
  });
});
