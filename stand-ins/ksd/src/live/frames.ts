// Reads the frames clients send on the live channel; anything malformed is refused with a reason.

import { MAX_BUCKET_TOKENS, MAX_OUT_PER_MIN } from "@ambrel/protocol";
import type { Buckets, ClientMsg, Delivered } from "@ambrel/protocol";
import { HttpError } from "../http/errors";
import { bool, integer, object, oneOf, optional, text } from "@ambrel/protocol";
import type { Check } from "@ambrel/protocol";

/** More than a week of buckets in one frame is never needed. */
const MAX_PAIRS = 1200;

const pairOf =
  <A, B>(first: Check<A>, second: Check<B>): Check<[A, B]> =>
  (value, field) => {
    if (!Array.isArray(value) || value.length !== 2) {
      throw new HttpError(400, "bad_frame", `"${field}" must be a pair.`);
    }
    return [first(value[0], field), second(value[1], field)];
  };

const pairs =
  <T>(item: Check<T>): Check<T[]> =>
  (value, field) => {
    if (!Array.isArray(value) || value.length > MAX_PAIRS) {
      throw new HttpError(400, "bad_frame", `"${field}" must be a list of at most ${MAX_PAIRS} pairs.`);
    }
    return value.map((v) => item(v, field));
  };

const bucketsField: Check<Buckets> = pairs(pairOf(integer(0, Number.MAX_SAFE_INTEGER), integer(0, MAX_BUCKET_TOKENS)));
const deliveredField: Check<Delivered[]> = pairs(pairOf(text({ min: 1, max: 255 }), integer(0, Number.MAX_SAFE_INTEGER)));
const label = optional(text({ max: 64 }));

const shapes = {
  st: object({
    t: oneOf(["st"]),
    state: oneOf(["burning", "vibing", "online", "idle", "offline"] as const),
    outPerMin: (value, field) => {
      if (typeof value !== "number" || !Number.isFinite(value) || value < 0 || value > MAX_OUT_PER_MIN) {
        throw new HttpError(400, "bad_frame", `"${field}" must be a rate from 0 to ${MAX_OUT_PER_MIN}.`);
      }
      return Math.round(value);
    },
    tool: label,
    model: label,
    surface: label,
  } satisfies Record<string, Check<unknown>>),
  sc: object({ t: oneOf(["sc"]), b: bucketsField, full: optional(bool) }),
  interest: object({ t: oneOf(["interest"]), level: oneOf(["summary", "full"] as const) }),
  dl: object({ t: oneOf(["dl"]), d: deliveredField }),
  ping: object({ t: oneOf(["ping"]) }),
};

export type ParsedFrame = { ok: true; frame: ClientMsg } | { ok: false; reason: string };

export function parseClientFrame(data: string): ParsedFrame {
  let value: unknown;
  try {
    value = JSON.parse(data);
  } catch {
    return { ok: false, reason: "a frame must be JSON" };
  }
  const t = typeof value === "object" && value !== null ? (value as { t?: unknown }).t : undefined;
  if (typeof t !== "string" || !Object.hasOwn(shapes, t)) return { ok: false, reason: "unknown frame" };
  try {
    return { ok: true, frame: shapes[t as keyof typeof shapes](value) as ClientMsg };
  } catch (err) {
    return { ok: false, reason: err instanceof Error ? err.message : "bad frame" };
  }
}
