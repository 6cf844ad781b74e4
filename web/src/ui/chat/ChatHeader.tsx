// The chat's head: both scores (the island) or the friend's name and status (the pane), the duel and live line.

import { derive, type Derived, type Friend, type State } from "../../store";
import { Fmt } from "../../game";
import { Icon, StatusIcon } from "../icons";

interface HeadProps {
  s: State;
  d: Derived;
  friend: Friend;
  first: string;
  pane: boolean;
  /** Opens or closes the safety sheet; without it there is no "more" button. */
  onMore?: () => void;
  sheetOpen?: boolean;
  onBack: () => void;
  onCollapse: () => void;
}

/**
 * Every value of the state that the head shows, as one flat list: a view that draws the head again only when
 * this list changes misses nothing it shows. Keep it beside what `ChatHeader` reads.
 */
export function headerInputs(s: State, friend: Friend): unknown[] {
  const d = derive(s);
  const room = friend.roomId;
  return [
    friend,
    s.toast,
    room !== null && s.encrypted[room] === true,
    room !== null && s.typing[room] === true,
    d.selfKnown,
    d.meBurning,
    d.myRate,
    d.myScore,
    d.myRank,
    d.board.length,
    d.scoreOf(friend),
    d.rankOf(friend.id),
  ];
}

/** Their rate while they burn, "away" while they set themselves away and are idle, else their state. */
function liveWord(f: Friend): string {
  if (f.status.state === "burning") return Fmt.rate(f.status.outPerMin);
  if (f.away && f.status.state === "idle") return "away";
  return f.status.state;
}

function liveLine(d: Derived, f: Friend, first: string): string {
  const mine = d.selfKnown ? `you: ${d.meBurning ? Fmt.rate(d.myRate) : "not burning"} · ` : "";
  return `${mine}${first.toLowerCase()}: ${liveWord(f)}`;
}

function Marks({ friend, encrypted }: { friend: Friend; encrypted: boolean }) {
  return (
    <>
      {friend.statusEmoji && (
        <span className="ks-name-emoji" role="img" aria-label={`Status emoji ${friend.statusEmoji}`}>
          {friend.statusEmoji}
        </span>
      )}
      {encrypted && (
        <span title="End-to-end encrypted" role="img" aria-label="End-to-end encrypted">
          <Icon name="lock" size={11} />
        </span>
      )}
    </>
  );
}

function Duel({ d, friend, first, theirs }: { d: Derived; friend: Friend; first: string; theirs: number }) {
  const shown = theirs > 0 && d.selfKnown;
  const total = d.myScore + theirs;
  const share = total > 0 ? Math.round((d.myScore / total) * 1000) / 10 : 50;
  const first1 = d.myRank === 1 && d.board.length > 1;
  return (
    <div
      className="ks-duel"
      role={shown ? "img" : undefined}
      aria-hidden={shown ? undefined : true}
      aria-label={shown ? `You ${Fmt.score(d.myScore)} versus ${first} ${Fmt.score(theirs)} in the last 24 hours` : undefined}
      style={{ opacity: shown ? 1 : 0, display: "flex" }}
    >
      <span style={{ width: `${share}%`, background: `var(${first1 ? "--ks-gold" : "--ks-text"})` }} />
      <span
        style={{ width: `${100 - share}%`, background: `var(${friend.status.state === "burning" ? "--ks-hot" : "--ks-grey"})` }}
      />
    </div>
  );
}

export function ChatHeader({ s, d, friend, first, pane, onMore, sheetOpen, onBack, onCollapse }: HeadProps) {
  const theirs = d.scoreOf(friend);
  const burning = friend.status.state === "burning";
  const first1 = d.myRank === 1 && d.board.length > 1;
  const encrypted = friend.roomId !== null && s.encrypted[friend.roomId] === true;
  const more = onMore && (
    <button
      type="button"
      className={pane ? "ks-icon-btn" : "ks-icon-btn ks-sm"}
      aria-label={`More for ${first}`}
      aria-haspopup="menu"
      aria-expanded={sheetOpen === true}
      onClick={onMore}
    >
      <Icon name="more" size={15} />
    </button>
  );
  const line = s.toast ? (
    <div className="ks-liveline" role="status" style={{ color: "var(--ks-blue)" }}>
      {s.toast}
    </div>
  ) : (
    <div className="ks-liveline">{liveLine(d, friend, first)}</div>
  );

  if (!pane) {
    return (
      <>
        <div className="ks-chat-head">
          <button type="button" className="ks-icon-btn ks-sm" aria-label="Back to buddy list" onClick={onBack}>
            <Icon name="left" size={15} />
          </button>
          <span>You</span>
          <span className="ks-mono" style={{ color: `var(${!d.selfKnown ? "--ks-grey" : first1 ? "--ks-gold" : "--ks-text"})` }}>
            {d.selfKnown ? Fmt.score(d.myScore) : "—"}
          </span>
          <span style={{ flex: 1 }} />
          <StatusIcon state={friend.status.state} />
          <span className="ks-name">{first}</span>
          <Marks friend={friend} encrypted={encrypted} />
          <span className="ks-mono" style={{ color: `var(${burning ? "--ks-hot" : "--ks-grey"})` }}>
            {theirs > 0 ? Fmt.score(theirs) : "—"}
          </span>
          {more}
          <button type="button" className="ks-icon-btn ks-sm" aria-label="Collapse Ambrel" onClick={onCollapse}>
            <Icon name="up" size={15} />
          </button>
        </div>
        <div style={{ margin: "0 4px" }}>
          <Duel d={d} friend={friend} first={first} theirs={theirs} />
        </div>
        {line}
      </>
    );
  }

  const typing = friend.roomId !== null && s.typing[friend.roomId] === true;
  const sub = typing
    ? "typing…"
    : friend.statusMessage ||
      (friend.away && friend.status.state !== "offline"
        ? "Away"
        : Fmt.work(friend.status.state, friend.status.tool, friend.status.model));
  const rank = d.rankOf(friend.id);
  return (
    <>
      <div className="ks-pane-head">
        <button type="button" className="ks-m-back" aria-label="Back to friends" onClick={onBack}>
          <Icon name="left" size={16} />
        </button>
        <StatusIcon state={friend.status.state} />
        <div style={{ flex: 1, minWidth: 0 }}>
          <div className="ks-pane-name">
            {friend.displayName} <Marks friend={friend} encrypted={encrypted} />
          </div>
          <div className="ks-pane-sub">{sub}</div>
        </div>
        <div className="ks-score-col">
          <span className="ks-mono" style={{ color: `var(${burning ? "--ks-hot" : theirs > 0 ? "--ks-text" : "--ks-grey"})` }}>
            {theirs > 0 ? Fmt.score(theirs) : "—"}
          </span>
          <span className="ks-sub">{rank !== null && theirs > 0 ? `#${rank} · 24h` : "24h"}</span>
        </div>
        {more}
      </div>
      {theirs > 0 && d.selfKnown && (
        <>
          <div className="ks-pane-duel">
            <span style={{ color: first1 ? "var(--ks-gold)" : undefined }}>You {Fmt.score(d.myScore)}</span>
            <div style={{ flex: 1 }}>
              <Duel d={d} friend={friend} first={first} theirs={theirs} />
            </div>
            <span>
              {first}
              {friend.statusEmoji && ` ${friend.statusEmoji}`}
            </span>
          </div>
          {line}
        </>
      )}
    </>
  );
}
