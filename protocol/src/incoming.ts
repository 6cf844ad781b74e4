// What a server checks of a request before it looks any further: the target's path, and JSON deep or
// malformed enough to harm whoever later reads it back.

/** Nesting deeper than this is refused; real clients stay far below it. */
export const MAX_JSON_DEPTH = 64;

/** Under the "u" flag a surrogate matches only when it stands alone, outside a pair. */
const LONE_SURROGATE = /\p{Cs}/u;

export interface RequestTarget {
  /** The path exactly as sent, before any "?". */
  path: string;
  query: URLSearchParams;
}

/**
 * The path and query of an origin-form target ("/path?query"); undefined for anything else: an
 * absolute or authority form, a target starting "//" that URL parsers read as a host, or one with a
 * backslash, which they turn into a slash.
 */
export function requestTarget(raw: string | undefined): RequestTarget | undefined {
  if (raw === undefined || !raw.startsWith("/") || raw.startsWith("//") || raw.includes("\\")) return undefined;
  const end = raw.search(/[?#]/);
  const path = end < 0 ? raw : raw.slice(0, end);
  const query = raw[end] === "?" ? raw.slice(end + 1).split("#")[0]! : "";
  return { path, query: new URLSearchParams(query) };
}

/**
 * Why parsed JSON may not be kept: nested deeper than `MAX_JSON_DEPTH`, or a text (a key or a string)
 * that is not well-formed Unicode, such as a lone surrogate; undefined when it is fine.
 */
export function jsonProblem(value: unknown): string | undefined {
  // Walked with a stack of its own: the value may be nested far deeper than the call stack allows.
  const pending: Array<[unknown, number]> = [[value, 1]];
  while (pending.length > 0) {
    const [item, depth] = pending.pop()!;
    if (typeof item === "string") {
      if (LONE_SURROGATE.test(item)) return "Texts must be well-formed Unicode.";
      continue;
    }
    if (typeof item !== "object" || item === null) continue;
    if (depth > MAX_JSON_DEPTH) return `JSON may be nested at most ${MAX_JSON_DEPTH} levels deep.`;
    if (Array.isArray(item)) {
      for (const element of item) pending.push([element, depth + 1]);
      continue;
    }
    for (const [key, child] of Object.entries(item)) {
      if (LONE_SURROGATE.test(key)) return "Texts must be well-formed Unicode.";
      pending.push([child, depth + 1]);
    }
  }
  return undefined;
}
