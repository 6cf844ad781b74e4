// The two race cards after a first sign-in: what your score is, and the board you race on.

import { Fmt, type Entry } from "../game";
import { config } from "../config";
import { desktopBridge } from "../desktop";
import { RACE_CARDS, type RaceNext } from "../store";
import { useApp } from "./hooks";
import { Icon, StatusIcon } from "./icons";
import { TitleBlock } from "./stepParts";

export interface RaceRow {
  rank: number;
  entry: Entry;
}

/** The board's rows: the top three, or with you below third the leader, the one just above you and you. */
export function raceRows(board: readonly Entry[], myRank: number | null): RaceRow[] {
  const r = myRank ?? 1;
  if (r > 3 && board.length >= r) return [1, r - 1, r].map((rank) => ({ rank, entry: board[rank - 1] }));
  return board.slice(0, 3).map((entry, i) => ({ rank: i + 1, entry }));
}

const GHOST_BAR = [64, 84, 64];

export function RaceBoard() {
  const [s, d] = useApp();
  const rows = raceRows(d.board, d.myRank);
  const myId = s.me?.id;
  return (
    <div className="ks-race-board">
      {rows.map(({ rank, entry }) => {
        const me = entry.id === myId;
        const colour =
          me && rank === 1 && d.board.length > 1 ? "var(--ks-gold)" : entry.burning ? "var(--ks-hot)" : "var(--ks-secondary)";
        return (
          <div key={entry.id} className={me ? "ks-race-row ks-me" : "ks-race-row"}>
            <span className="ks-race-rank">{rank}</span>
            <span className="ks-race-name">{entry.name}</span>
            {entry.burning && <Icon name="flame" color="var(--ks-hot)" />}
            <span style={{ color: colour }}>{Fmt.score(entry.score)}</span>
          </div>
        );
      })}
      {GHOST_BAR.slice(rows.length).map((width, i) => (
        <div key={`ghost-${i}`} className="ks-race-row ks-ghost" aria-hidden="true">
          <span className="ks-race-rank">{rows.length + i + 1}</span>
          <span className="ks-race-name">
            <span className="ks-bar" style={{ width }} />
          </span>
          <span className="ks-bar" style={{ width: 28 }} />
        </div>
      ))}
    </div>
  );
}

export function RaceStep({ page, next }: { page: number; next: RaceNext }) {
  const [s, d, store] = useApp();
  const peer = store.racePeer(next.step === "inviter" ? next.friendId : null);
  const ahead = peer !== null && peer.score > d.myScore;
  const untracked = desktopBridge() === null && d.myScore === 0 && !d.meBurning;
  const last = page === RACE_CARDS - 1;
  const island = s.layout === "island";
  const state = s.self?.status.state ?? "online";
  return (
    <>
      <div className="ks-race-art">
        {page === 0 ? (
          <div className="ks-person">
            <StatusIcon state={state} size={14} />
            <div>
              <div className="ks-person-name">You</div>
              <div className="ks-person-state">
                {d.meBurning ? `burning · ${Fmt.rate(d.myRate)} · ` : ""}
                {d.myScore > 0 ? `${Fmt.score(d.myScore)} today` : "Nothing yet today"}
              </div>
            </div>
          </div>
        ) : (
          <RaceBoard />
        )}
      </div>
      <div className="ks-race-copy" style={{ minHeight: untracked ? 92 : 64 }}>
        {page === 0 ? (
          <>
            <TitleBlock
              title="Your score is what your agents output"
              subtitle="We count the tokens Claude Code, Codex and Cowork output for you, and rank you on today and this week."
            />
            {untracked && (
              <p className="ks-race-app">
                Your browser can't see your agents, so you'll need{" "}
                <a href={`${config.ksdUrl}/download`} target="_blank" rel="noreferrer">
                  the app
                </a>{" "}
                to score.
              </p>
            )}
          </>
        ) : ahead ? (
          <TitleBlock
            title={`${Fmt.firstName(peer.name)}'s ahead with ${Fmt.score(peer.score)} today`}
            subtitle="You're ranked against your friends. When you get ahead of someone, they'll see it."
          />
        ) : (
          <TitleBlock title="You're ranked against your friends" subtitle="When you get ahead of someone, they'll see it." />
        )}
      </div>
      <button type="button" className="ks-primary" onClick={() => store.nextRaceCard()}>
        {!last ? "Next" : island ? "Show me" : "Got it"}
      </button>
      <div className="ks-race-foot">
        <div className="ks-race-dots" role="group" aria-label={`Card ${page + 1} of ${RACE_CARDS}`}>
          {Array.from({ length: RACE_CARDS }, (_, i) => (
            <span key={i} className={i === page ? "ks-on" : undefined} />
          ))}
        </div>
        {(!last || island) && (
          <button type="button" className="ks-plain ks-link" onClick={() => store.nextRaceCard(true)}>
            Skip
          </button>
        )}
      </div>
    </>
  );
}
