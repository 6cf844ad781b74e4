// The tapback badges on a bubble's top corner: one per emoji, with its count when more than one.

import { describeReactions, type ChatReaction } from "../../reactions";

export interface TapbacksProps {
  reactions: readonly ChatReaction[];
  friend: string;
  /** Toggles the picker from the badges; absent for a message that can't take tapbacks. */
  onOpen?: () => void;
}

export function Tapbacks({ reactions, friend, onOpen }: TapbacksProps) {
  return (
    <button
      type="button"
      className="ks-tapbacks"
      data-tapback=""
      aria-label={describeReactions(reactions, friend)}
      onClick={onOpen}
    >
      {reactions.map((reaction) => (
        <span key={reaction.key} className={reaction.mine ? "ks-tapback ks-mine" : "ks-tapback"}>
          {reaction.key}
          {reaction.count > 1 && <b>{reaction.count}</b>}
        </span>
      ))}
    </button>
  );
}
