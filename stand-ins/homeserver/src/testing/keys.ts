// Ed25519 keys for tests that upload device and cross-signing keys by hand.
import { generateKeyPairSync, sign, type KeyObject } from "node:crypto";
import type { Json } from "../http/validate";
import { signedBytes } from "../state/signing";

export class TestSigningKey {
  readonly publicKey: string;
  private readonly privateKey: KeyObject;

  constructor() {
    const pair = generateKeyPairSync("ed25519");
    this.privateKey = pair.privateKey;
    const spki = pair.publicKey.export({ format: "der", type: "spki" });
    this.publicKey = spki
      .subarray(spki.length - 32)
      .toString("base64")
      .replace(/=+$/, "");
  }

  /** Adds this key's signature to `object` as `signer` under `keyId` ("ed25519:…"), and returns it. */
  sign<T extends Json>(object: T, signer: string, keyId = `ed25519:${this.publicKey}`): T {
    const signature = sign(null, signedBytes(object), this.privateKey).toString("base64").replace(/=+$/, "");
    const signatures = (object.signatures ?? {}) as Record<string, Record<string, string>>;
    signatures[signer] = { ...signatures[signer], [keyId]: signature };
    (object as Json).signatures = signatures;
    return object;
  }
}

/** A device's identity keys, signed by the device's own key. */
export function signedDeviceKeys(userId: string, deviceId: string, key = new TestSigningKey()): Json {
  return key.sign(
    {
      user_id: userId,
      device_id: deviceId,
      algorithms: ["m.olm.v1.curve25519-aes-sha2", "m.megolm.v1.aes-sha2"],
      keys: { [`ed25519:${deviceId}`]: key.publicKey, [`curve25519:${deviceId}`]: "Y3VydmUyNTUxOSBzdGFuZC1pbg" },
    },
    userId,
    `ed25519:${deviceId}`,
  );
}

/** A cross-signing key object of the given usage. */
export function crossSigningKey(userId: string, usage: string, key: TestSigningKey): Json {
  return { user_id: userId, usage: [usage], keys: { [`ed25519:${key.publicKey}`]: key.publicKey } };
}
