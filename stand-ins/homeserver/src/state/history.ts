// Paging through a room's history (/messages) and reading its members at a point in time.
import type { Json } from "../http/validate";
import { clientEvent, type Viewer } from "./clientEvent";
import type { Room } from "./room";
import { formatRoomToken } from "./tokens";

export interface PageRequest {
  /** Timeline index the page starts from: events before it going backwards, from it going forwards. */
  from: number;
  dir: "b" | "f";
  limit: number;
  /** Timeline index not to pass. */
  to?: number;
  /** Add the member events of the page's senders. */
  lazyLoadMembers: boolean;
}

export function page(room: Room, viewer: Viewer, request: PageRequest): Json {
  const backwards = request.dir === "b";
  const step = backwards ? -1 : 1;
  const stop = backwards ? Math.max(request.to ?? 0, 0) : Math.min(request.to ?? Infinity, room.events.length);
  const inRange = (i: number): boolean => (backwards ? i >= stop : i < stop);
  const chunk: number[] = [];
  let i = backwards ? Math.min(request.from, room.events.length) - 1 : Math.max(request.from, 0);
  for (; inRange(i) && chunk.length < request.limit; i += step) {
    if (room.canSee(viewer.userId, i)) chunk.push(i);
  }
  let more = false;
  for (let j = i; inRange(j); j += step) {
    if (room.canSee(viewer.userId, j)) {
      more = true;
      break;
    }
  }
  const now = Date.now();
  const response: Json = {
    chunk: chunk.map((index) => clientEvent(room.events[index]!, viewer, true, now)),
    start: formatRoomToken(request.from),
  };
  // Backwards the next page ends before the oldest event returned; forwards it starts after the newest.
  if (more) response.end = formatRoomToken(backwards ? chunk.at(-1)! : chunk.at(-1)! + 1);
  if (request.lazyLoadMembers) {
    const senders = new Set(chunk.map((index) => room.events[index]!.event.sender));
    response.state = [...senders]
      .map((sender) => room.memberEvent(sender))
      .filter((e) => e !== undefined)
      .map((e) => clientEvent(e, viewer, true, now));
  }
  return response;
}

/** Member events in the state before timeline index `at`, filtered by membership. */
export function members(room: Room, viewer: Viewer, at: number, membership?: string, notMembership?: string): Json[] {
  const now = Date.now();
  return room
    .stateBefore(at)
    .filter((e) => e.event.type === "m.room.member")
    .filter((e) => membership === undefined || e.event.content.membership === membership)
    .filter((e) => notMembership === undefined || e.event.content.membership !== notMembership)
    .map((e) => clientEvent(e, viewer, true, now));
}
