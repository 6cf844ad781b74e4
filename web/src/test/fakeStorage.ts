// Storage stand-ins: one that refuses every access, as blocked or full browser storage does.

import type { KV } from "../session";

function refuse(): never {
  throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
}

/** A store whose every read, write and removal throws. */
export function failingKV(): KV {
  return { getItem: refuse, setItem: refuse, removeItem: refuse };
}

/** A store that reads and removes but refuses writes, as a full browser store does. */
export function fullKV(items: Record<string, string> = {}): KV {
  const map = new Map(Object.entries(items));
  return {
    getItem: (key) => map.get(key) ?? null,
    setItem: refuse,
    removeItem: (key) => void map.delete(key),
  };
}
