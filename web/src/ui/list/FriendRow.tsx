// One friend in the list: a button that opens their chat, with presence, name, grey line and score.

import type { CSSProperties } from "react";
import { Fmt } from "../../game";
import type { Friend } from "../../store";
import { useApp } from "../hooks";
import { NameLine, PresenceCell, ScoreCell } from "./cells";
import { FitLine } from "./FitLine";
import { burnedWhen, friendLabel, friendLine } from "./lines";

export function FriendRow({ friend, ranked, delay }: { friend: Friend; ranked: boolean; delay: number }) {
  const [s, d, store] = useApp();
  const rank = ranked ? d.rankOf(friend.id) : null;
  const score = d.scoreOf(friend);
  const unread = d.unreadOf(friend);
  const room = friend.roomId;
  const open = s.mode === "chat" && s.chatFriendId === friend.id;
  const state = friend.status.state;
  const offline = state === "offline";
  const line = friendLine({
    friend,
    typing: room ? s.typing[room] === true : false,
    messages: room ? s.messages[room] : undefined,
    unread,
    now: s.now,
  });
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
        when={burnedWhen(state, friend.buckets, s.now)}
      />
    </button>
  );
}
