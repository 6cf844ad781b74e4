// Cross-signing keys and the signatures users upload on their own devices and keys and on others' master keys.
import { badJson, invalidParam } from "../http/errors";
import { isObject, type Json } from "../http/validate";
import type { Accounts, Session, User } from "./accounts";
import type { DeviceLists } from "./deviceLists";
import { canonicalJson, ed25519KeyOf, hasValidSignature, mergeSignatures, signedBytes } from "./signing";
import type { Persistence } from "../store/persistence";

const USAGES = [
  ["master_key", "master"],
  ["self_signing_key", "self_signing"],
  ["user_signing_key", "user_signing"],
] as const;

export class CrossSigning {
  constructor(
    private readonly accounts: Accounts,
    private readonly deviceLists: DeviceLists,
    private readonly persistence: Persistence,
  ) {}

  /** Checks an upload and says whether it replaces keys the user already has (which needs re-authentication). */
  check(session: Session, body: Json): { keys: Map<string, Json>; replacesKeys: boolean } {
    const user = this.accounts.user(session);
    const keys = new Map<string, Json>();
    for (const [field, usage] of USAGES) {
      const value = body[field];
      if (value === undefined) continue;
      if (!isObject(value)) throw badJson(`'${field}' must be an object`);
      if (value.user_id !== session.userId) throw invalidParam(`'${field}' must belong to ${session.userId}`);
      if (!Array.isArray(value.usage) || !value.usage.includes(usage)) {
        throw invalidParam(`'${field}' must have the usage ${usage}`);
      }
      if (!ed25519KeyOf(value)) throw invalidParam(`'${field}' must hold exactly one Ed25519 key`);
      keys.set(usage, value);
    }
    const master = keys.get("master") ?? user.crossSigning.get("master");
    for (const usage of ["self_signing", "user_signing"]) {
      const key = keys.get(usage);
      if (!key) continue;
      if (!master) throw invalidParam("A master key must be uploaded first");
      const masterKey = ed25519KeyOf(master)!;
      if (!hasValidSignature(key, session.userId, `ed25519:${masterKey}`, masterKey)) {
        throw invalidParam(`The ${usage} key must be signed by the master key`);
      }
    }
    const hasMaster = user.crossSigning.has("master");
    const replacesKeys =
      hasMaster &&
      [...keys].some(([usage, key]) => {
        const old = user.crossSigning.get(usage);
        return !old || canonicalJson(signedPart(old)) !== canonicalJson(signedPart(key));
      });
    return { keys, replacesKeys };
  }

  store(session: Session, keys: Map<string, Json>): void {
    const user = this.accounts.user(session);
    for (const [usage, key] of keys) {
      const old = user.crossSigning.get(usage);
      const stored = structuredClone(key);
      if (old && canonicalJson(signedPart(old)) === canonicalJson(signedPart(key))) mergeSignatures(stored, old);
      user.crossSigning.set(usage, stored);
      if (usage === "master" && old && ed25519KeyOf(old) !== ed25519KeyOf(key)) {
        // Others' signatures of the old master key say nothing about the new one.
        user.masterSignaturesBy.clear();
      }
    }
    this.persistence.user(user);
    if (keys.size > 0) this.deviceLists.changed(session.userId);
  }

  /** Applies uploaded signatures; returns the failures by user and key id. */
  uploadSignatures(session: Session, body: Json): Json {
    const failures: Json = {};
    const changed = new Set<string>();
    for (const [userId, objects] of Object.entries(body)) {
      if (!isObject(objects)) throw badJson(`The signatures for ${userId} must be an object`);
      for (const [keyId, signed] of Object.entries(objects)) {
        const problem = isObject(signed)
          ? this.applySignature(session, userId, keyId, signed)
          : { errcode: "M_BAD_JSON", error: "A signed object is needed" };
        if (problem) ((failures[userId] ??= {}) as Json)[keyId] = problem;
        else changed.add(userId);
      }
    }
    for (const userId of changed) this.deviceLists.changed(userId);
    if (changed.size > 0 && !changed.has(session.userId)) this.deviceLists.changed(session.userId);
    return { failures };
  }

  private applySignature(session: Session, userId: string, keyId: string, signed: Json): Json | undefined {
    const target = this.accounts.users.get(userId);
    if (!target) return { errcode: "M_NOT_FOUND", error: "Unknown user" };
    const stored = this.findSigned(target, keyId);
    if (!stored) return { errcode: "M_NOT_FOUND", error: "Unknown key" };
    if (canonicalJson(signedPart(stored)) !== canonicalJson(signedPart(signed))) {
      return { errcode: "M_INVALID_PARAM", error: "The signed object differs from the stored key" };
    }
    const signatures = isObject(signed.signatures) ? signed.signatures[session.userId] : undefined;
    if (!isObject(signatures)) return { errcode: "M_INVALID_SIGNATURE", error: "No signature by the uploader" };
    const added: Record<string, string> = {};
    const signer = this.accounts.user(session);
    for (const [signingKeyId, signature] of Object.entries(signatures)) {
      const existing = (stored.signatures as Json | undefined)?.[session.userId] as Json | undefined;
      if (existing?.[signingKeyId] === signature) continue;
      const publicKey = this.signingKey(signer, userId, keyId, signingKeyId);
      if (!publicKey || typeof signature !== "string") {
        return { errcode: "M_INVALID_SIGNATURE", error: `${signingKeyId} may not sign this key` };
      }
      const single = { ...signedPart(signed), signatures: { [session.userId]: { [signingKeyId]: signature } } };
      if (!hasValidSignature(single, session.userId, signingKeyId, publicKey)) {
        return { errcode: "M_INVALID_SIGNATURE", error: "Invalid signature" };
      }
      added[signingKeyId] = signature;
    }
    if (userId === session.userId) {
      mergeSignatures(stored, { signatures: { [userId]: added } });
      const device = target.devices.get(keyId);
      if (device) this.persistence.device(device);
      else this.persistence.user(target);
    } else {
      target.masterSignaturesBy.set(session.userId, { ...target.masterSignaturesBy.get(session.userId), ...added });
      this.persistence.user(target);
    }
    return undefined;
  }

  /** The device keys or master key named by keyId (a device id, or the master key's public key). */
  private findSigned(target: User, keyId: string): Json | undefined {
    const deviceKeys = target.devices.get(keyId)?.keys;
    if (deviceKeys) return deviceKeys;
    const master = target.crossSigning.get("master");
    return master && ed25519KeyOf(master) === keyId ? master : undefined;
  }

  /**
   * The public key behind signingKeyId when the signer may use it on the target: on one's own devices the
   * self-signing key, on one's own master key a device key, on another user's master key the user-signing key.
   */
  private signingKey(signer: User, targetUser: string, targetKey: string, signingKeyId: string): string | undefined {
    if (!signingKeyId.startsWith("ed25519:")) return undefined;
    const id = signingKeyId.slice("ed25519:".length);
    const own = targetUser === signer.userId;
    const master = signer.crossSigning.get("master");
    const isMasterTarget = own && master !== undefined && ed25519KeyOf(master) === targetKey;
    if (!own) {
      const userSigning = signer.crossSigning.get("user_signing");
      return userSigning && ed25519KeyOf(userSigning) === id ? id : undefined;
    }
    if (isMasterTarget) {
      const device = signer.devices.get(id);
      const key = device?.keys && (device.keys.keys as Json | undefined)?.[signingKeyId];
      return typeof key === "string" ? key : undefined;
    }
    const selfSigning = signer.crossSigning.get("self_signing");
    return selfSigning && ed25519KeyOf(selfSigning) === id ? id : undefined;
  }
}

function signedPart(object: Json): Json {
  return JSON.parse(signedBytes(object).toString("utf8")) as Json;
}
