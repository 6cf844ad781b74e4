// The leaderboard sheet: Friends or Global, Today or This week, the rows, and your own row under them.

import type { BoardEntry, BoardResponse } from "@ambrel/protocol";
import type { CSSProperties } from "react";
import { meBelow, shownBoard } from "../../boards";
import { Fmt } from "../../game";
import { useApp } from "../hooks";
import { Icon } from "../icons";
import { useReportedHeight } from "../useHeight";
import { SheetHead } from "./SheetHead";
import {
  emptyNote,
  entryDelay,
  entryLabel,
  footNote,
  opensChat,
  PERIODS,
  periodCaption,
  rankCaption,
  SCOPES,
  tokensColor,
} from "./boardText";

export function Leaderboard({ onHeight, pane = false }: { onHeight?: (height: number) => void; pane?: boolean }) {
  const [s, d, store] = useApp();
  const ref = useReportedHeight<HTMLDivElement>(onHeight);
  const board = shownBoard(s, d);
  const { period, scope } = s.board;
  const right = rankCaption(board);
  const foot = footNote(board, scope);
  return (
    <div className="ks-board" ref={ref}>
      <SheetHead title="Leaderboard" pane={pane} onBack={() => store.closeBoard()} onCollapse={() => store.collapse()} />
      <div className="ks-board-tabs">
        <Segments label="Whose board" options={SCOPES} chosen={scope} onChoose={(id) => store.setBoard({ scope: id })} />
        <Segments label="Period" options={PERIODS} chosen={period} onChoose={(id) => store.setBoard({ period: id })} />
      </div>
      <div className="ks-section ks-board-caption">
        <span>{periodCaption(period)}</span>
        {right && <span>{right}</span>}
      </div>
      <div className="ks-board-rows" aria-busy={!board && s.board.loading}>
        <BoardRows board={board} />
      </div>
      {foot && (
        <div className="ks-board-foot">
          <span className="ks-fine">
            {foot.text}
            {foot.settingsLink && (
              <>
                {" "}
                <button type="button" className="ks-plain ks-note" onClick={() => store.openSettings()}>
                  Settings
                </button>
              </>
            )}
          </span>
        </div>
      )}
    </div>
  );
}

function BoardRows({ board }: { board: BoardResponse | null }) {
  const [s, , store] = useApp();
  const { period, scope } = s.board;
  if (!board && s.board.error)
    return (
      <div className="ks-board-note">
        Couldn't load the leaderboard.{" "}
        <button type="button" className="ks-pill ks-pill-quiet" onClick={() => void store.loadBoard()}>
          Try again
        </button>
      </div>
    );
  if (!board) return <p className="ks-fine">Loading…</p>;
  if (board.entries.length === 0) {
    const note = emptyNote(period, scope, Object.keys(s.friends).length > 0);
    return (
      <div className="ks-board-note">
        {note.text}
        {note.invite && (
          <>
            {" "}
            <button type="button" className="ks-pill" onClick={() => void store.copyInvite()}>
              Copy invite link
            </button>
          </>
        )}
      </div>
    );
  }
  const mine: BoardEntry | null =
    meBelow(board) && board.me.rank != null
      ? { id: s.me?.id, name: s.me?.displayName || "You", tokens: board.me.tokens, rank: board.me.rank, me: true }
      : null;
  return (
    <>
      {board.entries.map((entry, index) => (
        <EntryRow
          key={`${entry.id ?? entry.name}-${index}`}
          entry={entry}
          delay={entryDelay(index)}
          onOpen={(id) => store.openChat(id)}
        />
      ))}
      {mine && (
        <>
          <div className="ks-board-gap" aria-hidden="true">
            ···
          </div>
          <EntryRow entry={mine} delay="0.100s" onOpen={() => {}} />
        </>
      )}
    </>
  );
}

function Segments<T extends string>({
  label,
  options,
  chosen,
  onChoose,
}: {
  label: string;
  options: ReadonlyArray<{ id: T; label: string }>;
  chosen: T;
  onChoose: (id: T) => void;
}) {
  return (
    <div className="ks-seg" role="tablist" aria-label={label}>
      {options.map((option) => (
        <button
          key={option.id}
          type="button"
          role="tab"
          aria-selected={option.id === chosen}
          className={option.id === chosen ? "ks-seg-btn ks-on" : "ks-seg-btn"}
          onClick={() => option.id !== chosen && onChoose(option.id)}
        >
          {option.label}
        </button>
      ))}
    </div>
  );
}

export function EntryRow({ entry, delay, onOpen }: { entry: BoardEntry; delay: string; onOpen: (friendId: string) => void }) {
  const style = { "--ks-delay": delay } as CSSProperties;
  const cells = (
    <>
      <span className="ks-board-rank">
        {entry.rank === 1 ? <Icon name="crown" size={13} color="var(--ks-gold)" /> : entry.rank}
      </span>
      <span className="ks-board-name">
        {entry.me ? "You" : entry.name}
        {entry.burning && (
          <>
            {" "}
            <Icon name="flame" size={11} color="var(--ks-hot)" />
          </>
        )}
      </span>
      <span className="ks-mono" style={{ color: tokensColor(entry) }}>
        {Fmt.score(entry.tokens)}
      </span>
    </>
  );
  const mine = entry.me ? " ks-mine" : "";
  if (opensChat(entry) && entry.id) {
    const id = entry.id;
    return (
      <button
        type="button"
        className={`ks-board-row ks-board-tap${mine}`}
        style={style}
        aria-label={entryLabel(entry)}
        onClick={() => onOpen(id)}
      >
        {cells}
      </button>
    );
  }
  return (
    <div className={`ks-board-row${mine}`} style={style} role="group" aria-label={entryLabel(entry)}>
      {cells}
    </div>
  );
}
