// Who shows under "Not here yet", the stored nudge marks, and lists of names in words.
import type { SlackInvitable } from "@ambrel/protocol";
import { fnv1aOfUnits } from "./verbs";

/** Someone from a connected Slack workspace who is not on the service yet. */
export interface Invitee {
  /** "slack:" followed by the Slack id. */
  id: string;
  slackId: string;
  name: string;
  /** "Slack Connect" for people at other companies, "Slack" for teammates. */
  detail: string;
}

export const NOT_HERE_YET_COUNT = 3;
export const RENUDGE_AFTER_MS = 30 * 86_400_000;

/** Invitee id to the time in ms of the user's last nudge of that person. */
export type NudgedAt = Record<string, number>;

const DAY_MS = 86_400_000;

/** The local day number: it changes at local midnight. */
export function dayOf(now: number): number {
  return Math.floor((now - new Date(now).getTimezoneOffset() * 60_000) / DAY_MS);
}

/** FNV-1a over the first UTF-16 code unit of each code point, so the order is fixed for a day. */
function shuffleKey(day: number, id: string): number {
  const units: number[] = [];
  for (const char of `${day}:${id}`) units.push(char.charCodeAt(0));
  return fnv1aOfUnits(units);
}

/** Up to three people to nudge, in the order to show: other companies first, shuffled once a day. */
export function notHereYet(
  invitable: readonly SlackInvitable[],
  friendNames: readonly string[],
  nudgedAt: Readonly<NudgedAt>,
  now: number,
): Invitee[] {
  const recent = (time: number | undefined) => time !== undefined && now - time < RENUDGE_AFTER_MS;
  const day = dayOf(now);
  const tier = (external: boolean): Invitee[] =>
    invitable
      .filter((p) => p.external === external)
      .filter((p) => !recent(p.invitedAt === null ? undefined : Date.parse(p.invitedAt)))
      .filter((p) => !recent(nudgedAt[`slack:${p.slackId}`]))
      .map((p) => ({
        id: `slack:${p.slackId}`,
        slackId: p.slackId,
        name: p.name,
        detail: p.external ? "Slack Connect" : "Slack",
      }))
      .map((invitee) => ({ invitee, key: shuffleKey(day, invitee.id) }))
      .sort((a, b) => a.key - b.key)
      .map(({ invitee }) => invitee);
  const taken = new Set(friendNames.map((name) => name.toLowerCase()));
  const rows: Invitee[] = [];
  for (const invitee of [...tier(true), ...tier(false)]) {
    if (rows.length === NOT_HERE_YET_COUNT) break;
    const name = invitee.name.toLowerCase();
    if (taken.has(name)) continue;
    taken.add(name);
    rows.push(invitee);
  }
  return rows;
}

/** The stored nudge marks, without those 30 days old or older; anything but a JSON object reads as none. */
export function readNudgedAt(stored: string | null | undefined, now: number): NudgedAt {
  let parsed: unknown;
  try {
    parsed = JSON.parse(stored ?? "{}");
  } catch {
    return {};
  }
  if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed)) return {};
  return Object.fromEntries(
    Object.entries(parsed).filter(
      (entry): entry is [string, number] => typeof entry[1] === "number" && now - entry[1] < RENUDGE_AFTER_MS,
    ),
  );
}

/** "A", "A and B", "A, B and C", "A, B and 3 others". */
export function nameList(names: readonly string[]): string {
  switch (names.length) {
    case 0:
      return "";
    case 1:
      return names[0];
    case 2:
      return `${names[0]} and ${names[1]}`;
    case 3:
      return `${names[0]}, ${names[1]} and ${names[2]}`;
    default:
      return `${names[0]}, ${names[1]} and ${names.length - 2} others`;
  }
}
