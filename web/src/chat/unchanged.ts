// A room's new list with every bubble that did not change kept as the object reported before.
import type { ChatMessage } from "./messages";

/** Plain data (numbers, texts, flags, arrays and records) compared by value. */
export function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const keysA = Object.keys(a);
  const keysB = Object.keys(b);
  if (keysA.length !== keysB.length) return false;
  const recordA = a as Record<string, unknown>;
  const recordB = b as Record<string, unknown>;
  return keysA.every((key) => Object.hasOwn(recordB, key) && sameValue(recordA[key], recordB[key]));
}

/**
 * The list to report: each bubble equal to the one of the same id before is that object, so a view can skip
 * what did not change; the earlier list itself when nothing did.
 */
export function keepUnchanged(before: ChatMessage[] | undefined, list: ChatMessage[]): ChatMessage[] {
  if (before === undefined) return list;
  let byId: Map<string, ChatMessage> | undefined;
  let same = before.length === list.length;
  const kept = list.map((message, i) => {
    if (message === before[i]) return message;
    // A bubble mostly keeps its place; the others are looked up by id once some bubble has moved or come. Those
    // before the first such kept theirs, so only the earlier bubbles from there on can be another's.
    const old =
      before[i]?.id === message.id ? before[i] : (byId ??= new Map(before.slice(i).map((m) => [m.id, m]))).get(message.id);
    const result = old !== undefined && sameValue(old, message) ? old : message;
    if (result !== before[i]) same = false;
    return result;
  });
  return same ? before : kept;
}
