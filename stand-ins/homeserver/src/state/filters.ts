// Filters: stored per user by id, or given inline; only what changes a response here is read.
import { MatrixError, invalidParam } from "../http/errors";
import { isObject, type Json } from "../http/validate";
import type { User } from "./accounts";

export const DEFAULT_TIMELINE_LIMIT = 10;
export const MAX_TIMELINE_LIMIT = 1000;

export interface SyncFilter {
  timelineLimit: number;
}

export function storeFilter(user: User, filter: Json): string {
  const id = String(user.filters.size);
  user.filters.set(id, filter);
  return id;
}

/** The filter of a sync or messages request: an id of a stored filter, or the filter's JSON itself. */
export function resolveFilter(user: User, param: string | null): SyncFilter {
  let filter: Json = {};
  if (param !== null && param !== "") {
    if (param.startsWith("{")) {
      let parsed: unknown;
      try {
        parsed = JSON.parse(param);
      } catch {
        throw new MatrixError(400, "M_NOT_JSON", "The filter is not valid JSON");
      }
      if (!isObject(parsed)) throw invalidParam("The filter must be a JSON object");
      filter = parsed;
    } else {
      const stored = user.filters.get(param);
      if (!stored) throw invalidParam(`Unknown filter ${param}`);
      filter = stored;
    }
  }
  return readFilter(filter);
}

/** Reads a room event filter's lazy-loading flag (as /messages takes it). */
export function lazyLoadingOf(filter: Json): boolean {
  return filter.lazy_load_members === true;
}

function readFilter(filter: Json): SyncFilter {
  const room = isObject(filter.room) ? filter.room : {};
  const timeline = isObject(room.timeline) ? room.timeline : {};
  const limit = timeline.limit;
  const timelineLimit =
    typeof limit === "number" && Number.isSafeInteger(limit) && limit > 0
      ? Math.min(limit, MAX_TIMELINE_LIMIT)
      : DEFAULT_TIMELINE_LIMIT;
  return { timelineLimit };
}
