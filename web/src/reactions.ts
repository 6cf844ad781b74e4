// Tapbacks: the picker's emoji, grouping reactions per message, toggling one's own, and their texts.
import { type ChatMessage, oneLine } from "./chat/messages";

/** One emoji on a bubble. */
export interface ChatReaction {
  /** The emoji as first seen. */
  key: string;
  count: number;
  mine: boolean;
}

/** A reaction as read from the timeline. */
export interface ReactionEvent {
  /** The message's event id. */
  target: string;
  key: string;
  sender: string;
}

/** A friend's live tapback, for the banner. */
export interface IncomingReaction {
  key: string;
  message: Pick<ChatMessage, "kind" | "text">;
}

/** The six in the picker, in order. */
export const TAPBACKS = [
  { key: "❤️", label: "Love" },
  { key: "👍", label: "Like" },
  { key: "👎", label: "Dislike" },
  { key: "😂", label: "Laugh" },
  { key: "‼️", label: "Emphasise" },
  { key: "❓", label: "Question" },
] as const;

/** The ones behind the picker's "+". */
export const MORE_EMOJI = [
  "😍",
  "🥹",
  "😭",
  "😮",
  "😅",
  "🤣",
  "😎",
  "🥳",
  "🤔",
  "🤯",
  "😬",
  "😢",
  "😡",
  "💀",
  "🫡",
  "👀",
  "🙏",
  "👏",
  "🙌",
  "🤝",
  "💪",
  "🫶",
  "✅",
  "❌",
  "🔥",
  "💯",
  "🎉",
  "🚀",
  "⚡",
  "🧠",
  "🤖",
  "☕",
] as const;

/** The most of a message that a tapback banner quotes, in code points. */
export const QUOTE_MAX = 60;

const SELECTOR = /\uFE0F/g;

function bare(key: string): string {
  return key.replace(SELECTOR, "");
}

/** The same emoji, with or without the emoji presentation selector. */
export function sameEmoji(a: string, b: string): boolean {
  return bare(a) === bare(b);
}

/** Per target, its tapbacks in the order each emoji first came; a person counts once per emoji. */
export function collectReactions(reactions: readonly ReactionEvent[], me: string): Map<string, ChatReaction[]> {
  const byTarget = new Map<string, ChatReaction[]>();
  const counted = new Set<string>();
  for (const { target, key, sender } of reactions) {
    if (!key) continue;
    const once = JSON.stringify([target, bare(key), sender]);
    if (counted.has(once)) continue;
    counted.add(once);
    let list = byTarget.get(target);
    if (!list) byTarget.set(target, (list = []));
    const existing = list.find((reaction) => sameEmoji(reaction.key, key));
    if (existing) {
      existing.count += 1;
      existing.mine ||= sender === me;
    } else {
      list.push({ key, count: 1, mine: sender === me });
    }
  }
  return byTarget;
}

/**
 * Picking an emoji: every one of one's own comes off, and the picked one goes on unless it was among them
 * (so picking one's own again takes it off, and picking another swaps it).
 */
export function tapback<R extends { key: string }>(mine: readonly R[], picked: string): { off: R[]; on: string | null } {
  const had = mine.some((reaction) => sameEmoji(reaction.key, picked));
  return { off: [...mine], on: had ? null : picked };
}

/** The tapbacks as a sentence for screen readers. */
export function describeReactions(reactions: readonly ChatReaction[], friendName: string): string {
  return reactions
    .map(({ key, count, mine }) => {
      const who = mine ? (count > 1 ? `you and ${friendName}` : "you") : friendName;
      return `${key} from ${who}`;
    })
    .join(", ");
}

/** What the banner says after the friend's name. */
export function reactedLine({ key, message }: IncomingReaction): string {
  if (message.kind === "image") return `${key} your image`;
  const text = message.kind === "text" ? oneLine(message.text) : "";
  if (!text) return `${key} your message`;
  const points = [...text];
  const quote =
    points.length <= QUOTE_MAX
      ? text
      : `${points
          .slice(0, QUOTE_MAX - 1)
          .join("")
          .trimEnd()}…`;
  return `${key} your message: “${quote}”`;
}
