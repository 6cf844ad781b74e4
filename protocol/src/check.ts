// Checks of JSON values: each field's type and bounds, every failure a CheckError with a code and one sentence.
//
// The server checks request bodies with them (unknown fields refused, a failure a 400); the client checks
// the answers and frames it relies on (unknown fields left out, a failure a clear error).

/** A value that failed its check: the short code a caller can act on, and a sentence naming the field. */
export class CheckError extends Error {
  constructor(
    readonly code: string,
    message: string,
  ) {
    super(message);
    this.name = "CheckError";
  }
}

const refused = (code: string, message: string) => new CheckError(code, message);

/** Checks one value and returns it typed, or throws a CheckError. */
export type Check<T> = (value: unknown, field: string) => T;

type Shape = Record<string, Check<unknown>>;
type Parsed<S extends Shape> = { [K in keyof S]: ReturnType<S[K]> };

function fields<S extends Shape>(shape: S, value: unknown, field: string | undefined, strict: boolean): Parsed<S> {
  if (typeof value !== "object" || value === null || Array.isArray(value)) {
    throw refused("bad_request", field === undefined ? "The body must be a JSON object." : `"${field}" must be an object.`);
  }
  if (strict) {
    for (const key of Object.keys(value)) {
      if (!Object.hasOwn(shape, key)) throw refused("unknown_field", `Unknown field "${key}".`);
    }
  }
  const out: Record<string, unknown> = {};
  for (const [key, check] of Object.entries(shape)) {
    const checked = check((value as Record<string, unknown>)[key], field === undefined ? key : `${field}.${key}`);
    if (checked !== undefined) out[key] = checked;
  }
  return out as Parsed<S>;
}

/** A JSON object with exactly these fields (optional ones may be absent); anything else is refused. */
export function object<S extends Shape>(shape: S): (body: unknown) => Parsed<S> {
  return (body) => fields(shape, body, undefined, true);
}

/** An object with at least these fields, as a newer sender may add more: those are left out. */
export function record<S extends Shape>(shape: S): Check<Parsed<S>> {
  return (value, field) => fields(shape, value, field, false);
}

/** For calls that take no body: nothing, or an empty object. */
export function noBody(body: unknown): void {
  if (body === undefined) return;
  object({})(body);
}

/** Absent (or null) is allowed and reads as undefined. */
export function optional<T>(check: Check<T>): Check<T | undefined> {
  return (value, field) => (value === undefined || value === null ? undefined : check(value, field));
}

interface TextRule {
  min?: number;
  max: number;
  /** The error code and sentence when the rule fails; a generic one otherwise. */
  code?: string;
  message?: string;
  /** Trim white space at both ends before measuring. */
  trim?: boolean;
  /** Also allow line breaks and tabs. */
  multiline?: boolean;
}

const CONTROL = /[\u0000-\u001f\u007f]/;
const CONTROL_BUT_SPACING = /[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f]/;

/** A text whose length (in UTF-16 code units) lies within the bounds, with no control characters. */
export function text(rule: TextRule): Check<string> {
  return (value, field) => {
    const fail = () =>
      refused(rule.code ?? "bad_request", rule.message ?? `"${field}" must be text of at most ${rule.max} characters.`);
    if (typeof value !== "string") throw fail();
    const v = rule.trim ? value.trim() : value;
    if (v.length < (rule.min ?? 0) || v.length > rule.max) throw fail();
    if ((rule.multiline ? CONTROL_BUT_SPACING : CONTROL).test(v)) throw fail();
    return v;
  };
}

/** A text matching the pattern. */
export function matching(pattern: RegExp, code: string, message: string): Check<string> {
  return (value) => {
    if (typeof value !== "string" || !pattern.test(value)) throw refused(code, message);
    return value;
  };
}

/** Any text. */
export const string: Check<string> = (value, field) => {
  if (typeof value !== "string") throw refused("bad_request", `"${field}" must be text.`);
  return value;
};

/** A finite number. */
export const number: Check<number> = (value, field) => {
  if (typeof value !== "number" || !Number.isFinite(value)) throw refused("bad_request", `"${field}" must be a number.`);
  return value;
};

/** Absent or null reads as null; anything else must pass the check. */
export function orNull<T>(check: Check<T>): Check<T | null> {
  return (value, field) => (value === undefined || value === null ? null : check(value, field));
}

export const bool: Check<boolean> = (value, field) => {
  if (typeof value !== "boolean") throw refused("bad_request", `"${field}" must be true or false.`);
  return value;
};

export function oneOf<T extends string>(values: readonly T[]): Check<T> {
  return (value, field) => {
    if (typeof value !== "string" || !(values as readonly string[]).includes(value)) {
      throw refused("bad_request", `"${field}" must be one of ${values.join(", ")}.`);
    }
    return value as T;
  };
}

/** A whole number within the bounds. */
export function integer(min: number, max: number): Check<number> {
  return (value, field) => {
    if (typeof value !== "number" || !Number.isSafeInteger(value) || value < min || value > max) {
      throw refused("bad_request", `"${field}" must be a whole number from ${min} to ${max}.`);
    }
    return value;
  };
}

/** A list of at most `max` items, each checked. */
export function list<T>(item: Check<T>, max: number, min = 0): Check<T[]> {
  return (value, field) => {
    if (!Array.isArray(value) || value.length > max || value.length < min) {
      throw refused("bad_request", `"${field}" must be a list of ${min} to ${max} items.`);
    }
    return value.map((v, i) => item(v, `${field}[${i}]`));
  };
}

/** The checked value, or the fallback where the value fails: for a sender whose bad fields are dropped, not refused. */
export function orElse<T, F>(check: Check<T>, fallback: F): Check<T | F> {
  return (value, field) => {
    try {
      return check(value, field);
    } catch (error) {
      if (error instanceof CheckError) return fallback;
      throw error;
    }
  };
}

/** The items of a list that pass the check, the others skipped; anything but a list reads as empty. */
export function passingItems<T>(item: Check<T>): Check<T[]> {
  const one = orElse((value: unknown, field: string) => [item(value, field)], [] as T[]);
  return (value, field) => (Array.isArray(value) ? value.flatMap((v, i) => one(v, `${field}[${i}]`)) : []);
}

/** A query parameter that must be one of the values; absent gives the fallback when there is one. */
export function queryChoice<T extends string>(url: URL, name: string, values: readonly T[], fallback?: T): T {
  const raw = url.searchParams.get(name);
  if (raw === null && fallback !== undefined) return fallback;
  return oneOf(values)(raw, name);
}
