// Field readers for request bodies and queries: each throws the Matrix error a bad value deserves.
import { badJson, invalidParam, missingParam } from "./errors";

export type Json = Record<string, unknown>;

export function isObject(value: unknown): value is Json {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The body as a JSON object; anything else is M_BAD_JSON. */
export function object(value: unknown, what = "Request body"): Json {
  if (!isObject(value)) throw badJson(`${what} must be a JSON object`);
  return value;
}

export function optionalObject(body: Json, key: string): Json | undefined {
  const value = body[key];
  if (value === undefined || value === null) return undefined;
  if (!isObject(value)) throw badJson(`'${key}' must be an object`);
  return value;
}

export function requiredString(body: Json, key: string): string {
  const value = body[key];
  if (value === undefined || value === null) throw missingParam(key);
  if (typeof value !== "string") throw badJson(`'${key}' must be a string`);
  return value;
}

export function optionalString(body: Json, key: string): string | undefined {
  const value = body[key];
  if (value === undefined || value === null) return undefined;
  if (typeof value !== "string") throw badJson(`'${key}' must be a string`);
  return value;
}

export function optionalBoolean(body: Json, key: string): boolean | undefined {
  const value = body[key];
  if (value === undefined || value === null) return undefined;
  if (typeof value !== "boolean") throw badJson(`'${key}' must be a boolean`);
  return value;
}

export function optionalInteger(body: Json, key: string): number | undefined {
  const value = body[key];
  if (value === undefined || value === null) return undefined;
  if (typeof value !== "number" || !Number.isSafeInteger(value)) throw badJson(`'${key}' must be an integer`);
  return value;
}

/** A non-negative integer query parameter, or the fallback when it is absent. */
export function queryInteger(query: URLSearchParams, key: string, fallback: number): number {
  const raw = query.get(key);
  if (raw === null || raw === "") return fallback;
  if (!/^\d{1,15}$/.test(raw)) throw invalidParam(`Query parameter '${key}' must be a non-negative integer`);
  return Number(raw);
}

/** Matrix identifiers are sigil, localpart, ':' and a server name. */
export function isUserId(value: string): boolean {
  return /^@[^:\s]+:[^\s]+$/.test(value) && value.length <= 255;
}
