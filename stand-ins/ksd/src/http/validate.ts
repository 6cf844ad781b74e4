// Request body checks: each field's type and bounds, unknown fields refused, every failure a 400
// with a code the client can act on.

import { badRequest } from "./errors";

/** Checks one value and returns it typed, or throws a 400. */
export type Check<T> = (value: unknown, field: string) => T;

type Shape = Record<string, Check<unknown>>;
type Parsed<S extends Shape> = { [K in keyof S]: ReturnType<S[K]> };

/** A JSON object with exactly these fields (optional ones may be absent); anything else is refused. */
export function object<S extends Shape>(shape: S): (body: unknown) => Parsed<S> {
  return (body) => {
    if (typeof body !== "object" || body === null || Array.isArray(body)) {
      throw badRequest("bad_request", "The body must be a JSON object.");
    }
    for (const key of Object.keys(body)) {
      if (!Object.hasOwn(shape, key)) throw badRequest("unknown_field", `Unknown field "${key}".`);
    }
    const out: Record<string, unknown> = {};
    for (const [key, check] of Object.entries(shape)) {
      const value = check((body as Record<string, unknown>)[key], key);
      if (value !== undefined) out[key] = value;
    }
    return out as Parsed<S>;
  };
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
      badRequest(rule.code ?? "bad_request", rule.message ?? `"${field}" must be text of at most ${rule.max} characters.`);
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
    if (typeof value !== "string" || !pattern.test(value)) throw badRequest(code, message);
    return value;
  };
}

export const bool: Check<boolean> = (value, field) => {
  if (typeof value !== "boolean") throw badRequest("bad_request", `"${field}" must be true or false.`);
  return value;
};

export function oneOf<T extends string>(values: readonly T[]): Check<T> {
  return (value, field) => {
    if (typeof value !== "string" || !(values as readonly string[]).includes(value)) {
      throw badRequest("bad_request", `"${field}" must be one of ${values.join(", ")}.`);
    }
    return value as T;
  };
}

/** A whole number within the bounds. */
export function integer(min: number, max: number): Check<number> {
  return (value, field) => {
    if (typeof value !== "number" || !Number.isSafeInteger(value) || value < min || value > max) {
      throw badRequest("bad_request", `"${field}" must be a whole number from ${min} to ${max}.`);
    }
    return value;
  };
}

/** A list of at most `max` items, each checked. */
export function list<T>(item: Check<T>, max: number, min = 0): Check<T[]> {
  return (value, field) => {
    if (!Array.isArray(value) || value.length > max || value.length < min) {
      throw badRequest("bad_request", `"${field}" must be a list of ${min} to ${max} items.`);
    }
    return value.map((v, i) => item(v, `${field}[${i}]`));
  };
}

/** A query parameter that must be one of the values; absent gives the fallback when there is one. */
export function queryChoice<T extends string>(url: URL, name: string, values: readonly T[], fallback?: T): T {
  const raw = url.searchParams.get(name);
  if (raw === null && fallback !== undefined) return fallback;
  return oneOf(values)(raw, name);
}
