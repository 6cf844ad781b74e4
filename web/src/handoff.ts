// The sealed key hand-off between a person's devices: P-256 ECDH, HKDF-SHA256 and AES-256-GCM on Web Crypto.

/** The asking device's key pair, kept while it waits for an answer. */
export interface Asker {
  /** The raw uncompressed P-256 public point (65 bytes) in base64url: 87 characters. */
  pub: string;
  /** The private key as an exported JSON Web Key. */
  jwk: JsonWebKey;
}

/** What a sealed box carries. */
export interface HandoffPayload {
  recoveryKey: string;
}

/** The answer to an ask: the sender's one-off public key and the box. */
export interface SealedHandoff {
  from: string;
  sealed: string;
}

export const NOT_BASE64URL = "not base64url";
export const NOTHING_USABLE = "nothing usable was sent";

/** The same on every client: changing it would make every box unreadable for the other devices. */
const SALT = new TextEncoder().encode("amber link passover 2");
const NONCE_BYTES = 12;
const CURVE: EcKeyImportParams = { name: "ECDH", namedCurve: "P-256" };
const BASE64URL = /^[A-Za-z0-9_-]*$/;

function encode(bytes: Uint8Array): string {
  let binary = "";
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

function decode(text: string): Uint8Array<ArrayBuffer> {
  // One character left over in a group of four cannot come from any bytes.
  if (!BASE64URL.test(text) || text.length % 4 === 1) throw new Error(NOT_BASE64URL);
  const binary = atob(text.replace(/-/g, "+").replace(/_/g, "/"));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** Base64url without "=" padding; decoding refuses anything outside its alphabet, padding included. */
export const b64url = { encode, decode };

/** The text that binds a box to one ask and both of its keys. */
function infoText(id: string, pub: string, from: string): Uint8Array<ArrayBuffer> {
  return new TextEncoder().encode(`${id}.${pub}.${from}`);
}

/** The AES-256-GCM key both sides derive: ECDH over P-256, then HKDF-SHA256 with the salt and the info text. */
async function boxKey(privateKey: CryptoKey, otherPub: string, info: Uint8Array<ArrayBuffer>): Promise<CryptoKey> {
  const subtle = crypto.subtle;
  const other = await subtle.importKey("raw", b64url.decode(otherPub), CURVE, false, []);
  const secret = await subtle.deriveBits({ name: "ECDH", public: other }, privateKey, 256);
  const material = await subtle.importKey("raw", secret, "HKDF", false, ["deriveKey"]);
  return subtle.deriveKey(
    { name: "HKDF", hash: "SHA-256", salt: SALT, info },
    material,
    { name: "AES-GCM", length: 256 },
    false,
    ["encrypt", "decrypt"],
  );
}

async function rawPublicKey(key: CryptoKey): Promise<string> {
  return b64url.encode(new Uint8Array(await crypto.subtle.exportKey("raw", key)));
}

function newPair(): Promise<CryptoKeyPair> {
  return crypto.subtle.generateKey(CURVE, true, ["deriveBits"]);
}

/** A fresh key pair for asking the other devices. */
export async function newAsker(): Promise<Asker> {
  const pair = await newPair();
  return { pub: await rawPublicKey(pair.publicKey), jwk: await crypto.subtle.exportKey("jwk", pair.privateKey) };
}

/** Seals the payload to an ask, with a key pair made for this answer only. */
export async function sealHandoff(ask: { id: string; pub: string }, payload: HandoffPayload): Promise<SealedHandoff> {
  const pair = await newPair();
  const from = await rawPublicKey(pair.publicKey);
  const key = await boxKey(pair.privateKey, ask.pub, infoText(ask.id, ask.pub, from));
  const nonce = crypto.getRandomValues(new Uint8Array(NONCE_BYTES));
  const plain = new TextEncoder().encode(JSON.stringify({ recoveryKey: payload.recoveryKey }));
  const box = new Uint8Array(await crypto.subtle.encrypt({ name: "AES-GCM", iv: nonce }, key, plain));
  const sealed = new Uint8Array(NONCE_BYTES + box.length);
  sealed.set(nonce);
  sealed.set(box, NONCE_BYTES);
  return { from, sealed: b64url.encode(sealed) };
}

/**
 * Opens an answer with the asking device's key pair. Fails when the box was sealed for another key or ask or
 * was changed on the way (the platform's decryption error), or carries no usable recovery key.
 */
export async function openHandoff(asker: Asker, answer: { id: string; from: string; sealed: string }): Promise<HandoffPayload> {
  const privateKey = await crypto.subtle.importKey("jwk", asker.jwk, CURVE, false, ["deriveBits"]);
  const key = await boxKey(privateKey, answer.from, infoText(answer.id, asker.pub, answer.from));
  const sealed = b64url.decode(answer.sealed);
  const plain = await crypto.subtle.decrypt(
    { name: "AES-GCM", iv: sealed.subarray(0, NONCE_BYTES) },
    key,
    sealed.subarray(NONCE_BYTES),
  );
  const payload: unknown = JSON.parse(new TextDecoder().decode(plain));
  const recoveryKey = (payload as { recoveryKey?: unknown } | null)?.recoveryKey;
  if (typeof recoveryKey !== "string" || recoveryKey === "") throw new Error(NOTHING_USABLE);
  return { recoveryKey };
}
