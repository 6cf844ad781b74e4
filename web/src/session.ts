// Page storage that survives blocked or full storage: the saved sign-in, the device id, preferences, hints.

import type { MatrixCredentials, Me } from "@ambrel/protocol";

/** The storage surface used everywhere; any call may throw when the browser blocks or fills storage. */
export interface KV {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

/** The saved sign-in. */
export interface Saved {
  session: string;
  me: Me;
  matrix: MatrixCredentials;
  /** The device id this sign-in used. */
  deviceId: string;
}

/** The island's one-time hints. */
export type HintName = "hover" | "click";

/** A source of cryptographically random bytes. */
export type RandomBytes = (length: number) => Uint8Array;

export const cryptoRandomBytes: RandomBytes = (length) => crypto.getRandomValues(new Uint8Array(length));

/** A device id: 6 to 32 characters from A to Z and 0 to 9. */
export const DEVICE_ID = /^[A-Z0-9]{6,32}$/;

const DEVICE_ALPHABET = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
const SESSION_KEY = "kestrune.session";
const DEVICE_KEY = "kestrune.deviceId";
const PROBE_KEY = "kestrune.probe";

export function prefKey(name: string): string {
  return "kestrune.pref." + name;
}

function hintKey(name: HintName): string {
  return "ks.hint." + name;
}

export function memoryKV(): KV {
  const items = new Map<string, string>();
  return {
    getItem: (key) => items.get(key) ?? null,
    setItem: (key, value) => void items.set(key, String(value)),
    removeItem: (key) => void items.delete(key),
  };
}

/** Reads a key; null when storage fails. */
export function tryGet(kv: KV, key: string): string | null {
  try {
    return kv.getItem(key);
  } catch {
    return null;
  }
}

/** Writes a key; a full or blocked store drops the value. */
export function trySet(kv: KV, key: string, value: string): void {
  try {
    kv.setItem(key, value);
  } catch {
    // The value then lives only as long as the caller keeps it.
  }
}

/** Removes a key; a blocked store held nothing to remove. */
export function tryRemove(kv: KV, key: string): void {
  try {
    kv.removeItem(key);
  } catch {
    // Nothing to do.
  }
}

/** The platform store when a probe write and removal work, else a memory store. */
function probed(platform: () => KV | undefined): KV {
  try {
    const kv = platform();
    if (kv) {
      kv.setItem(PROBE_KEY, "1");
      kv.removeItem(PROBE_KEY);
      return kv;
    }
  } catch {
    // Blocked storage (private modes, disabled cookies) falls through to memory.
  }
  return memoryKV();
}

let browserStore: KV | undefined;
let browserSessionStore: KV | undefined;

/** The page's persistent storage, opened once for the page's life. */
export function browserKV(): KV {
  return (browserStore ??= probed(() => globalThis.localStorage));
}

/** The tab's session storage, opened once for the page's life. */
export function browserSessionKV(): KV {
  return (browserSessionStore ??= probed(() => globalThis.sessionStorage));
}

/** A new device id: "KSWEB" and 10 characters of an alphabet without look-alikes. */
export function newDeviceId(random: RandomBytes = cryptoRandomBytes): string {
  let id = "KSWEB";
  for (const b of random(10)) id += DEVICE_ALPHABET[b % DEVICE_ALPHABET.length];
  return id;
}

function isSaved(value: unknown): value is Saved {
  if (typeof value !== "object" || value === null) return false;
  const { session, matrix } = value as { session?: unknown; matrix?: unknown };
  if (typeof session !== "string" || typeof matrix !== "object" || matrix === null) return false;
  const { accessToken } = matrix as { accessToken?: unknown };
  return typeof accessToken === "string" && accessToken !== "";
}

export class SessionStore {
  constructor(private readonly kv: KV) {}

  /** The saved sign-in, or null when there is none or it is damaged. */
  load(): Saved | null {
    try {
      const text = this.kv.getItem(SESSION_KEY);
      if (!text) return null;
      const value: unknown = JSON.parse(text);
      return isSaved(value) ? value : null;
    } catch {
      return null;
    }
  }

  /** A failed write leaves the sign-in to last only as long as the page. */
  save(saved: Saved): void {
    trySet(this.kv, SESSION_KEY, JSON.stringify(saved));
  }

  clear(): void {
    tryRemove(this.kv, SESSION_KEY);
  }

  getPref(name: string): string | null {
    return tryGet(this.kv, prefKey(name));
  }

  /** null removes the preference. */
  setPref(name: string, value: string | null): void {
    if (value === null) tryRemove(this.kv, prefKey(name));
    else trySet(this.kv, prefKey(name), value);
  }

  hintSeen(name: HintName): boolean {
    return tryGet(this.kv, hintKey(name)) === "1";
  }

  markHintSeen(name: HintName): void {
    trySet(this.kv, hintKey(name), "1");
  }

  /** This browser's device id, made and stored on first use; a fresh one on every call while storage fails. */
  deviceId(): string {
    const stored = tryGet(this.kv, DEVICE_KEY);
    if (stored !== null && DEVICE_ID.test(stored)) return stored;
    const id = newDeviceId();
    trySet(this.kv, DEVICE_KEY, id);
    return id;
  }

  /** Stores a fresh id so that the next sign-in is a new device. */
  resetDeviceId(): void {
    trySet(this.kv, DEVICE_KEY, newDeviceId());
  }
}
