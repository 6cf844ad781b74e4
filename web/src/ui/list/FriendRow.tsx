// One friend in the list: a button that opens their chat, with presence, name, grey line and score.

import { memo, type CSSProperties } from "react";
import { Fmt } from "../../game";
import { derive, type Friend } from "../../store";
import { useSelect, useStore } from "../hooks";
import { NameLine, PresenceCell, ScoreCell } from "./cells";
import { FitLine } from "./FitLine";
import { burnedWhen, friendLabel, friendLine } from "./lines";

interface FriendRowProps {
  friend: Friend;
  ranked: boolean;
  delay: number;
}

/** Drawn again only when something it shows changes: a message to one friend leaves the other rows alone. */
export const FriendRow = memo(function FriendRow({ friend, ranked, delay }: FriendRowProps) {
  const store = useStore();
  const room = friend.roomId;
  const { rank, score, unread, open, typing, messages, now } = useSelect((s) => {
    const d = derive(s);
    return {
      rank: ranked ? d.rankOf(friend.id) : null,
      score: d.scoreOf(friend),
      unread: d.unreadOf(friend),
      open: s.mode === "chat" && s.chatFriendId === friend.id,
      typing: room ? s.typing[room] === true : false,
      messages: room ? s.messages[room] : undefined,
      now: s.now,
    };
  });
  const state = friend.status.state;
  const offline = state === "offline";
  const line = friendLine({ friend, typing, messages, unread, now });
  const classes = ["ks-row", open && "ks-open", offline && "ks-off"].filter(Boolean).join(" ");
  const nameColor = offline ? "var(--ks-grey)" : state === "idle" ? "var(--ks-idle-name)" : undefined;
  return (
    <button
      type="button"
      className={classes}
      style={{ "--ks-delay": `${delay.toFixed(3)}s` } as CSSProperties}
      aria-label={friendLabel(friend, rank, score)}
      aria-current={open ? "true" : undefined}
      data-friend={friend.id}
      onClick={() => store.openChat(friend.id)}
    >
      <PresenceCell state={state} />
      <span className="ks-row-main">
        <NameLine name={friend.displayName} color={nameColor} emoji={friend.statusEmoji} unread={unread} />
        <FitLine line={line} />
      </span>
      <ScoreCell
        state={state}
        score={score > 0 ? Fmt.score(score) : null}
        rank={rank}
        when={burnedWhen(state, friend.buckets, now)}
      />
    </button>
  );
});
