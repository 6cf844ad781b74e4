// The pieces every person's row shares: the presence cell, the name line and the score cell.

import type { Activity } from "@ambrel/protocol";
import type { ReactNode } from "react";
import { Icon, StatusIcon } from "../icons";

export function PresenceCell({ state }: { state: Activity }) {
  return (
    <span className="ks-presence-col">
      <StatusIcon state={state} size={12} />
    </span>
  );
}

export function NameLine({
  name,
  color,
  emoji,
  unread = 0,
}: {
  name: ReactNode;
  color?: string;
  emoji?: ReactNode;
  unread?: number;
}) {
  return (
    <span className="ks-row-name-line">
      <span className="ks-row-name" style={color ? { color } : undefined}>
        {name}
      </span>
      {typeof emoji === "string"
        ? emoji && (
            <span className="ks-name-emoji" role="img" aria-label={`Status emoji ${emoji}`} style={{ flex: "none" }}>
              {emoji}
            </span>
          )
        : emoji}
      {unread > 0 && (
        <span className="ks-badge" aria-label={`${unread} unread`}>
          {unread}
        </span>
      )}
    </span>
  );
}

export interface ScoreCellProps {
  state: Activity;
  /** The text to show, or null for none. */
  score: string | null;
  rank: number | null;
  when: string;
}

export function ScoreCell({ state, score, rank, when }: ScoreCellProps) {
  const color = rank === 1 ? "var(--ks-gold)" : state === "burning" ? "var(--ks-hot)" : "var(--ks-secondary)";
  return (
    <span className="ks-row-right ks-score-col">
      <span className="ks-row-score">
        {rank === 1 ? (
          <Icon name="crown" size={12} color="var(--ks-gold)" />
        ) : rank !== null ? (
          <span className="ks-rank">#{rank}</span>
        ) : null}
        {score !== null && <span style={{ color }}>{score}</span>}
      </span>
      <span className="ks-row-when">{when}</span>
    </span>
  );
}
