// Media rules shared by the chat views and the store: accepted pictures, sizes, and attachment encryption.

/** The homeserver's upload limit; voice notes have the same one. */
export const MAX_IMAGE_BYTES = 10_485_760;
/** The picture types that can be sent, in the order the file picker lists them. */
export const IMAGE_TYPES = ["image/png", "image/jpeg", "image/gif", "image/webp"] as const;
export const IMAGE_ACCEPT = IMAGE_TYPES.join(",");
/** What a picture says where only text fits. */
export const IMAGE_TEXT = "📷 Image";

/** The type given to bytes that must never be opened as anything but a download. */
const OPAQUE_TYPE = "application/octet-stream";

/** The encrypted-attachment descriptor (Matrix attachments version 2), carried as the event's `file`. */
export interface EncryptedFile {
  url: string;
  key: { kty: "oct"; key_ops: string[]; alg: "A256CTR"; k: string; ext: true };
  iv: string;
  hashes: { sha256: string };
  v: "v2";
}

/** Media that the homeserver no longer has. */
export class ImageGone extends Error {
  constructor() {
    super("Image expired");
    this.name = "ImageGone";
  }
}

/** Why this file can't be sent as a picture, or null when it can. */
export function imageProblem(type: string, size: number): string | null {
  if (!(IMAGE_TYPES as readonly string[]).includes(type)) return "You can send PNG, JPEG, GIF and WebP images.";
  if (size > MAX_IMAGE_BYTES) return "Images can be up to 10 MB.";
  return null;
}

/** The file to take from a paste, a drop or the picker: the first picture, else the first file. */
export function firstFile<F extends { type: string }>(files: ArrayLike<F> | null | undefined): F | null {
  if (!files || files.length === 0) return null;
  const list = Array.from(files);
  return list.find((file) => file.type.startsWith("image/")) ?? list[0];
}

export function formatBytes(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${Math.round(bytes / 1024)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

/** A picture's pixel size from the platform's decoder, or null where it has none or can't decode the file. */
export async function imageSize(file: Blob): Promise<{ w: number; h: number } | null> {
  if (typeof createImageBitmap !== "function") return null;
  try {
    const bitmap = await createImageBitmap(file);
    const size = { w: bitmap.width, h: bitmap.height };
    bitmap.close();
    return size;
  } catch {
    return null;
  }
}

/** A picture's size scaled down (never up) to fit the box, or null when its size is unknown. */
export function fit(
  width: number | undefined,
  height: number | undefined,
  boxWidth: number,
  boxHeight: number,
): { w: number; h: number } | null {
  if (!width || !height) return null;
  const scale = Math.min(1, boxWidth / width, boxHeight / height);
  return { w: Math.max(1, Math.round(width * scale)), h: Math.max(1, Math.round(height * scale)) };
}

/**
 * The type a received picture's bytes are shown as. The sender names the type, so only the picture types
 * this client sends pass; anything else (SVG, which could carry script, or a claimed document type) becomes
 * opaque bytes, which an image element still decodes but the page can never open as a document.
 */
export function displayType(type: string): string {
  const base = type.split(";")[0].trim().toLowerCase();
  return (IMAGE_TYPES as readonly string[]).includes(base) ? base : OPAQUE_TYPE;
}

// Base64 is read in either alphabet, with or without padding, and written without padding.

function toBase64(bytes: Uint8Array): string {
  let binary = "";
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/=+$/, "");
}

function toBase64Url(bytes: Uint8Array): string {
  return toBase64(bytes).replace(/\+/g, "-").replace(/\//g, "_");
}

function fromBase64(text: string): Uint8Array<ArrayBuffer> {
  const standard = text.replace(/-/g, "+").replace(/_/g, "/").replace(/=+$/, "");
  const binary = atob(standard.padEnd(Math.ceil(standard.length / 4) * 4, "="));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

async function sha256(bytes: BufferSource): Promise<string> {
  return toBase64(new Uint8Array(await crypto.subtle.digest("SHA-256", bytes)));
}

const COUNTER_BITS = 64;

/** Encrypts an attachment with a fresh key; gives the ciphertext and its descriptor (all but `url`). */
export async function encryptAttachment(plain: BufferSource): Promise<{ data: ArrayBuffer; info: Omit<EncryptedFile, "url"> }> {
  const key = await crypto.subtle.generateKey({ name: "AES-CTR", length: 256 }, true, ["encrypt", "decrypt"]);
  // The first 8 bytes are random; the last 8 are the block counter, starting at 0.
  const iv = new Uint8Array(16);
  crypto.getRandomValues(iv.subarray(0, 8));
  const data = await crypto.subtle.encrypt({ name: "AES-CTR", counter: iv, length: COUNTER_BITS }, key, plain);
  const jwk = await crypto.subtle.exportKey("jwk", key);
  return {
    data,
    info: {
      v: "v2",
      key: { kty: "oct", key_ops: ["encrypt", "decrypt"], alg: "A256CTR", k: jwk.k ?? "", ext: true },
      iv: toBase64(iv),
      hashes: { sha256: await sha256(data) },
    },
  };
}

/** Tests the downloaded ciphertext against its descriptor's hash and decrypts it. */
export async function decryptAttachment(data: ArrayBuffer, file: Partial<EncryptedFile>): Promise<ArrayBuffer> {
  const hash = file.hashes?.sha256;
  const k = file.key?.k;
  if (typeof hash !== "string" || typeof k !== "string" || typeof file.iv !== "string" || !hash || !k || !file.iv) {
    throw new Error("This image can't be decrypted.");
  }
  let expected: string;
  let keyBytes: Uint8Array;
  let iv: Uint8Array<ArrayBuffer>;
  try {
    expected = toBase64(fromBase64(hash));
    keyBytes = fromBase64(k);
    iv = fromBase64(file.iv);
  } catch {
    throw new Error("This image can't be decrypted.");
  }
  if ((await sha256(data)) !== expected) throw new Error("This image was changed on the way.");
  const key = await crypto.subtle.importKey(
    "jwk",
    { kty: "oct", alg: "A256CTR", k: toBase64Url(keyBytes), ext: true },
    { name: "AES-CTR" },
    false,
    ["decrypt"],
  );
  return crypto.subtle.decrypt({ name: "AES-CTR", counter: iv, length: COUNTER_BITS }, key, data);
}
