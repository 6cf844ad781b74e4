// Device keys, one-time keys and fallback keys: upload, query and claim.
import { badJson, invalidParam } from "../http/errors";
import { isObject, type Json } from "../http/validate";
import type { Accounts, Device, Session } from "./accounts";
import type { DeviceLists } from "./deviceLists";
import { canonicalJson, hasValidSignature, mergeSignatures } from "./signing";
import type { Persistence } from "../store/persistence";

const FALLBACK_KEY_FIELDS = ["fallback_keys", "org.matrix.msc2732.fallback_keys"];

export class Keys {
  constructor(
    private readonly accounts: Accounts,
    private readonly deviceLists: DeviceLists,
    private readonly persistence: Persistence,
  ) {}

  upload(session: Session, body: Json): Json {
    const device = this.accounts.device(session);
    if (body.device_keys !== undefined) this.storeDeviceKeys(session, device, body.device_keys);
    if (body.one_time_keys !== undefined) {
      const keys = keyMap(body.one_time_keys, "one_time_keys");
      for (const [id, key] of keys) {
        const existing = device.oneTimeKeys.get(id);
        if (existing !== undefined && canonicalJson(existing) !== canonicalJson(key)) {
          throw invalidParam(`One-time key ${id} already exists with other content`);
        }
      }
      for (const [id, key] of keys) device.oneTimeKeys.set(id, key);
    }
    for (const field of FALLBACK_KEY_FIELDS) {
      if (body[field] === undefined) continue;
      for (const [id, key] of keyMap(body[field], field)) {
        const algorithm = id.slice(0, id.indexOf(":"));
        device.fallbackKeys.set(algorithm, { keyId: id, key, used: false });
      }
    }
    this.persistence.device(device);
    return { one_time_key_counts: oneTimeKeyCounts(device) };
  }

  query(session: Session, body: Json): Json {
    if (!isObject(body.device_keys)) throw badJson("'device_keys' must be an object");
    const deviceKeys: Json = {};
    const masterKeys: Json = {};
    const selfSigningKeys: Json = {};
    const userSigningKeys: Json = {};
    for (const [userId, wanted] of Object.entries(body.device_keys)) {
      if (!Array.isArray(wanted) || !wanted.every((d) => typeof d === "string")) {
        throw badJson(`The device list of ${userId} must be a list of device ids`);
      }
      const user = this.accounts.users.get(userId);
      if (!user) continue;
      const devices: Json = {};
      for (const device of user.devices.values()) {
        if (!device.keys || (wanted.length > 0 && !wanted.includes(device.deviceId))) continue;
        const unsigned = device.displayName === undefined ? {} : { device_display_name: device.displayName };
        devices[device.deviceId] = { ...structuredClone(device.keys), unsigned };
      }
      deviceKeys[userId] = devices;
      const master = user.crossSigning.get("master");
      if (master) {
        // Signatures by other users' user-signing keys are shown only to the user who made them.
        const shown = structuredClone(master);
        const byRequester = user.masterSignaturesBy.get(session.userId);
        if (byRequester) mergeSignatures(shown, { signatures: { [session.userId]: byRequester } });
        masterKeys[userId] = shown;
      }
      const selfSigning = user.crossSigning.get("self_signing");
      if (selfSigning) selfSigningKeys[userId] = structuredClone(selfSigning);
      const userSigning = user.crossSigning.get("user_signing");
      if (userSigning && userId === session.userId) userSigningKeys[userId] = structuredClone(userSigning);
    }
    return {
      device_keys: deviceKeys,
      master_keys: masterKeys,
      self_signing_keys: selfSigningKeys,
      user_signing_keys: userSigningKeys,
      failures: {},
    };
  }

  claim(body: Json): Json {
    if (!isObject(body.one_time_keys)) throw badJson("'one_time_keys' must be an object");
    const claimed: Json = {};
    for (const [userId, devices] of Object.entries(body.one_time_keys)) {
      if (!isObject(devices)) throw badJson(`The claim for ${userId} must be an object`);
      const user = this.accounts.users.get(userId);
      for (const [deviceId, algorithm] of Object.entries(devices)) {
        if (typeof algorithm !== "string") throw badJson("Each claim names an algorithm");
        const device = user?.devices.get(deviceId);
        const key = device && takeKey(device, algorithm);
        if (!key) continue;
        this.persistence.device(device);
        const forUser = (claimed[userId] ??= {}) as Json;
        forUser[deviceId] = { [key.id]: key.key };
      }
    }
    return { one_time_keys: claimed, failures: {} };
  }

  private storeDeviceKeys(session: Session, device: Device, value: unknown): void {
    if (!isObject(value)) throw badJson("'device_keys' must be an object");
    if (value.user_id !== session.userId || value.device_id !== session.deviceId) {
      throw invalidParam("The device keys must name this user and device");
    }
    if (!Array.isArray(value.algorithms) || !isObject(value.keys)) {
      throw badJson("Device keys need 'algorithms' and 'keys'");
    }
    const keyId = `ed25519:${session.deviceId}`;
    const ed25519 = value.keys[keyId];
    if (typeof ed25519 !== "string" || !hasValidSignature(value, session.userId, keyId, ed25519)) {
      throw invalidParam("The device keys must be signed by the device's own Ed25519 key");
    }
    const { signatures: _s, unsigned: _u, ...identity } = value;
    const unchanged = device.keys !== undefined && sameIdentity(device.keys, identity);
    const stored: Json = structuredClone({ ...identity, signatures: value.signatures });
    // The same keys uploaded again keep the signatures that other keys made on them.
    if (unchanged) mergeSignatures(stored, device.keys!);
    device.keys = stored;
    if (!unchanged) this.deviceLists.changed(session.userId);
  }
}

function sameIdentity(stored: Json, identity: Json): boolean {
  const { signatures: _s, ...storedIdentity } = stored;
  return canonicalJson(storedIdentity) === canonicalJson(identity);
}

function keyMap(value: unknown, field: string): Map<string, unknown> {
  if (!isObject(value)) throw badJson(`'${field}' must be an object`);
  const keys = new Map<string, unknown>();
  for (const [id, key] of Object.entries(value)) {
    if (id.indexOf(":") <= 0) throw badJson(`Key id ${id} must be "algorithm:id"`);
    keys.set(id, key);
  }
  return keys;
}

/** Takes an unused one-time key of the algorithm, else hands out (and marks) its fallback key. */
function takeKey(device: Device, algorithm: string): { id: string; key: unknown } | undefined {
  for (const [id, key] of device.oneTimeKeys) {
    if (id.startsWith(`${algorithm}:`)) {
      device.oneTimeKeys.delete(id);
      return { id, key };
    }
  }
  const fallback = device.fallbackKeys.get(algorithm);
  if (!fallback) return undefined;
  fallback.used = true;
  return { id: fallback.keyId, key: fallback.key };
}

export function oneTimeKeyCounts(device: Device): Record<string, number> {
  const counts: Record<string, number> = { signed_curve25519: 0 };
  for (const id of device.oneTimeKeys.keys()) {
    const algorithm = id.slice(0, id.indexOf(":"));
    counts[algorithm] = (counts[algorithm] ?? 0) + 1;
  }
  return counts;
}

export function unusedFallbackKeyTypes(device: Device): string[] {
  return [...device.fallbackKeys].filter(([, k]) => !k.used).map(([algorithm]) => algorithm);
}
