// Canonical JSON and Ed25519 signature checks on signed Matrix objects (device and cross-signing keys).
import { createPublicKey, verify } from "node:crypto";
import { isObject, type Json } from "../http/validate";

/** JSON with object keys sorted and no insignificant white space. */
export function canonicalJson(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map(canonicalJson).join(",")}]`;
  if (isObject(value)) {
    const keys = Object.keys(value).sort();
    return `{${keys.map((k) => `${JSON.stringify(k)}:${canonicalJson(value[k])}`).join(",")}}`;
  }
  return JSON.stringify(value);
}

/** The bytes a signature covers: the object without its signatures and unsigned data. */
export function signedBytes(object: Json): Buffer {
  const { signatures: _signatures, unsigned: _unsigned, ...rest } = object;
  return Buffer.from(canonicalJson(rest), "utf8");
}

const ED25519_SPKI_PREFIX = Buffer.from("302a300506032b6570032100", "hex");

/** Whether `object` carries a valid signature by `signer` under `keyId` ("ed25519:…") for the given public key. */
export function hasValidSignature(object: Json, signer: string, keyId: string, publicKey: string): boolean {
  const signatures = object.signatures;
  if (!isObject(signatures) || !isObject(signatures[signer])) return false;
  const signature = (signatures[signer] as Json)[keyId];
  if (typeof signature !== "string") return false;
  const raw = Buffer.from(publicKey, "base64");
  if (raw.length !== 32) return false;
  try {
    const key = createPublicKey({ key: Buffer.concat([ED25519_SPKI_PREFIX, raw]), format: "der", type: "spki" });
    return verify(null, signedBytes(object), key, Buffer.from(signature, "base64"));
  } catch {
    return false;
  }
}

/** The single Ed25519 public key of a cross-signing key object, or undefined when it has not exactly one. */
export function ed25519KeyOf(keyObject: Json): string | undefined {
  if (!isObject(keyObject.keys)) return undefined;
  const entries = Object.entries(keyObject.keys).filter(([id]) => id.startsWith("ed25519:"));
  if (entries.length !== 1) return undefined;
  const [id, value] = entries[0]!;
  return typeof value === "string" && id === `ed25519:${value}` ? value : undefined;
}

/** Adds every signature of `from` to `into`, by signer and key id. */
export function mergeSignatures(into: Json, from: Json): void {
  if (!isObject(from.signatures)) return;
  const target = isObject(into.signatures) ? into.signatures : (into.signatures = {});
  for (const [signer, sigs] of Object.entries(from.signatures)) {
    if (!isObject(sigs)) continue;
    const existing = isObject(target[signer]) ? (target[signer] as Json) : (target[signer] = {});
    Object.assign(existing, sigs);
  }
}
