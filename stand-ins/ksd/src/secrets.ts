// Random tokens and codes from Web Crypto, their hashes, and constant-time comparison.

import { createHash, timingSafeEqual, webcrypto } from "node:crypto";

const BASE32 = "abcdefghijklmnopqrstuvwxyz234567";

export function randomBytes(n: number): Uint8Array {
  return webcrypto.getRandomValues(new Uint8Array(n));
}

export function base64url(bytes: Uint8Array): string {
  return Buffer.from(bytes).toString("base64url");
}

/** `length` characters of lower-case base32; the shape of ids and invite codes. */
export function randomBase32(length: number): string {
  let out = "";
  for (const b of randomBytes(length)) out += BASE32[b & 31];
  return out;
}

/** `count` random decimal digits, each uniform (rejection sampling, no modulo bias). */
export function randomDigits(count: number): string {
  let out = "";
  while (out.length < count) {
    for (const b of randomBytes(count * 2)) {
      if (b < 250 && out.length < count) out += String(b % 10);
    }
  }
  return out;
}

export function sha256(text: string): Buffer {
  return createHash("sha256").update(text, "utf8").digest();
}

/** SHA-256 of the text's ASCII bytes in base64url without padding: the PKCE S256 challenge. */
export function s256(text: string): string {
  return sha256(text).toString("base64url");
}

/** Whether two texts are equal, in time that does not depend on where they differ. */
export function sameSecret(a: string, b: string): boolean {
  return timingSafeEqual(sha256(a), sha256(b));
}

/**
 * Secrets handed out as "<id>.<secret>": the id finds the record, the secret is kept only as a hash
 * and checked in constant time, so neither a lookup nor a comparison leaks the secret.
 */
export class SecretTable<T> {
  private readonly rows = new Map<string, { hash: Buffer; value: T }>();

  constructor(private readonly idLength = 16) {}

  /** Stores the value and returns the token that finds it again. */
  issue(value: T): { token: string; id: string } {
    const id = randomBase32(this.idLength);
    const secret = base64url(randomBytes(32));
    this.rows.set(id, { hash: sha256(secret), value });
    return { token: `${id}.${secret}`, id };
  }

  /** The value behind a token, or undefined when the token is unknown or wrong. */
  find(token: string): { id: string; value: T } | undefined {
    const dot = token.indexOf(".");
    if (dot <= 0) return undefined;
    const id = token.slice(0, dot);
    const row = this.rows.get(id);
    if (!row) return undefined;
    if (!timingSafeEqual(row.hash, sha256(token.slice(dot + 1)))) return undefined;
    return { id, value: row.value };
  }

  /** Like `find`, and the token can never be used again. */
  take(token: string): T | undefined {
    const found = this.find(token);
    if (found) this.rows.delete(found.id);
    return found?.value;
  }

  get(id: string): T | undefined {
    return this.rows.get(id)?.value;
  }

  has(id: string): boolean {
    return this.rows.has(id);
  }

  delete(id: string): void {
    this.rows.delete(id);
  }

  /**
   * Deletes the oldest rows while they are stale, and more of the oldest while over `max`: rows added
   * with the same lifetime go stale in the order they were added.
   */
  prune(stale: (value: T) => boolean, max = Infinity): void {
    for (const [id, row] of this.rows) {
      if (this.rows.size <= max && !stale(row.value)) break;
      this.rows.delete(id);
    }
  }

  /** Deletes every row whose value matches. */
  deleteWhere(match: (value: T) => boolean): void {
    for (const [id, row] of this.rows) if (match(row.value)) this.rows.delete(id);
  }

  entries(): IterableIterator<[string, { value: T }]> {
    return this.rows.entries();
  }

  /** The rows as stored: id, the secret's hash in hex, and the value. */
  save(): [string, string, T][] {
    return [...this.rows].map(([id, row]) => [id, row.hash.toString("hex"), row.value]);
  }

  load(rows: [string, string, T][]): void {
    this.rows.clear();
    for (const [id, hash, value] of rows) this.rows.set(id, { hash: Buffer.from(hash, "hex"), value });
  }
}
