// JSON for the server's own records, which hold Maps and Sets: each is written as a tagged list and
// read back as itself. Only our records go through it; what clients send is checked text and numbers.

export function encode(value: unknown): string {
  return JSON.stringify(value, (_key, v: unknown) => {
    if (v instanceof Map) return { $map: [...v] };
    if (v instanceof Set) return { $set: [...v] };
    return v;
  });
}

export function decode<T>(text: string): T {
  return JSON.parse(text, (_key, v: unknown) => {
    if (typeof v !== "object" || v === null || Array.isArray(v)) return v;
    const tagged = v as { $map?: [unknown, unknown][]; $set?: unknown[] };
    if (tagged.$map) return new Map(tagged.$map);
    if (tagged.$set) return new Set(tagged.$set);
    return v;
  }) as T;
}

/** Replaces a map's entries with another's, keeping the map itself (others may hold it). */
export function refill<K, V>(target: Map<K, V>, source: Map<K, V> | undefined): void {
  target.clear();
  for (const [key, value] of source ?? []) target.set(key, value);
}
