// The hover duel: you on the left, the one person who matters most right now on the right.

import type { CSSProperties, ReactNode } from "react";
import { Fmt, type Entry } from "../game";
import { useApp } from "./hooks";
import { WingButtons, Wings } from "./Wings";

const mono = "ks-mono";

/** Your share of the two scores in percent, to one decimal; an even split when both are 0. */
export function duelShare(mine: number, theirs: number): number {
  const total = mine + theirs;
  return total === 0 ? 50 : Math.round((mine / total) * 1000) / 10;
}

function RivalLabel({ entry, rank }: { entry: Entry; rank: number }) {
  return (
    <>
      <span
        className="ks-name"
        style={{ color: "var(--ks-text)", overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}
      >
        {Fmt.firstName(entry.name)}
      </span>
      <span className={mono} style={{ color: "var(--ks-secondary)" }}>
        #{rank}
      </span>
      <span className={mono} style={{ color: entry.burning ? "var(--ks-hot)" : "var(--ks-secondary)" }}>
        {Fmt.score(entry.score)}
      </span>
    </>
  );
}

export function PeekView() {
  const [s, d] = useApp();
  const first = d.myRank === 1 && d.board.length > 1;
  const myColor = first ? "var(--ks-gold)" : d.meBurning ? "var(--ks-hot)" : "var(--ks-secondary)";
  const rival = d.rival;
  const rivalEntry =
    rival?.kind === "above"
      ? { entry: rival.entry, rank: rival.rank }
      : rival?.kind === "chasing"
        ? { entry: rival.entry, rank: 2 }
        : null;

  const left = (
    <>
      <span style={{ color: "var(--ks-text)" }}>You</span>
      {d.selfKnown ? (
        <>
          <span className={mono} style={{ color: "var(--ks-secondary)" }}>
            #{d.myRank ?? 1}
          </span>
          <span className={mono} style={{ color: myColor }}>
            {Fmt.score(d.myScore)}
          </span>
        </>
      ) : (
        <span className={mono} style={{ color: "var(--ks-grey)" }}>
          —
        </span>
      )}
    </>
  );

  let right: ReactNode = null;
  const waitingFriend = rival?.kind === "waiting" ? s.friends[rival.id] : undefined;
  if (waitingFriend) {
    right = (
      <>
        <span style={{ color: "var(--ks-text)" }}>{Fmt.firstName(waitingFriend.displayName)}</span>
        <span className={mono} style={{ color: "var(--ks-blue)" }}>
          {d.unreadOf(waitingFriend)} new
        </span>
        <span className="ks-dot" />
      </>
    );
  } else if (rivalEntry) {
    right = <RivalLabel entry={rivalEntry.entry} rank={rivalEntry.rank} />;
  } else if (Object.keys(s.friends).length === 0) {
    right = <span style={{ color: "var(--ks-grey)" }}>invite a friend</span>;
  } else if (!d.selfKnown) {
    const leader = d.board.find((e) => e.id !== "me");
    if (leader) right = <RivalLabel entry={leader} rank={d.rankOf(leader.id) ?? 1} />;
  }

  const share = rivalEntry ? duelShare(d.myScore, rivalEntry.entry.score) : 0;
  const leftName = d.selfKnown
    ? `Open Ambrel. You are #${d.myRank ?? 1} with ${Fmt.score(d.myScore)} in 24 hours`
    : "Open Ambrel";

  return (
    <>
      <Wings left={left} right={right} />
      {rivalEntry && (
        <div
          className="ks-duel ks-in"
          role="img"
          style={{ "--ks-delay": "0.12s" } as CSSProperties}
          aria-label={`You ${Fmt.score(d.myScore)} versus ${Fmt.firstName(rivalEntry.entry.name)} ${Fmt.score(rivalEntry.entry.score)} in the last 24 hours`}
        >
          <span style={{ width: `${share}%`, background: first ? "var(--ks-gold)" : "var(--ks-text)" }} />
          <span style={{ width: `${100 - share}%`, background: rivalEntry.entry.burning ? "var(--ks-hot)" : "var(--ks-grey)" }} />
        </div>
      )}
      {s.hints.click && (
        <div className="ks-peek-hint ks-in" style={{ "--ks-delay": "0.12s" } as CSSProperties}>
          Click for friends
        </div>
      )}
      <WingButtons leftName={leftName} />
    </>
  );
}
