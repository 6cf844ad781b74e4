// Sync tokens ("s<stream>_<to-device>") and room pagination tokens ("t<timeline index>").
import { invalidParam } from "../http/errors";

export interface SyncToken {
  pos: number;
  toDevice: number;
}

export const formatSyncToken = (token: SyncToken): string => `s${token.pos}_${token.toDevice}`;

export function parseSyncToken(text: string): SyncToken {
  const match = /^s(\d{1,15})_(\d{1,15})$/.exec(text);
  if (!match) throw invalidParam(`Unknown sync token ${text}`);
  return { pos: Number(match[1]), toDevice: Number(match[2]) };
}

export const formatRoomToken = (index: number): string => `t${index}`;

/** A pagination token as a timeline index: room tokens directly, sync tokens through the room's stream. */
export function parsePaginationToken(text: string, indexAtPos: (pos: number) => number): number {
  const room = /^t(\d{1,15})$/.exec(text);
  if (room) return Number(room[1]);
  return indexAtPos(parseSyncToken(text).pos);
}
