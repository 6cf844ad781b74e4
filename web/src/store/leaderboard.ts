// The leaderboard section: its remembered tabs, and fetching the shown board unless it is computed here.

import { boardKey, isLive, type BoardPeriod, type BoardScope } from "../boards";
import type { StoreCore } from "./core";
import { setMode } from "./operations";

const PERIOD_PREF = "boardPeriod";
const SCOPE_PREF = "boardScope";

/** Opens on the remembered tabs, showing what is cached while the shown board loads. */
export function openBoard(c: StoreCore): void {
  c.timers.cancel("leave");
  const { sessions } = c.deps;
  const period: BoardPeriod = sessions.getPref(PERIOD_PREF) === "week" ? "week" : "day";
  const scope: BoardScope = sessions.getPref(SCOPE_PREF) === "global" ? "global" : "friends";
  c.set((s) => ({ editingStatus: false, board: { ...s.board, period, scope, error: false } }));
  setMode(c, "board");
  void loadBoard(c);
}

export function closeBoard(c: StoreCore): void {
  setMode(c, "list");
}

/** Changes tabs, remembers both, and loads the board they show. */
export function setBoard(c: StoreCore, tabs: { period?: BoardPeriod; scope?: BoardScope }): void {
  c.set((s) => ({ board: { ...s.board, ...tabs, error: false } }));
  const { period, scope } = c.state.board;
  c.deps.sessions.setPref(PERIOD_PREF, period);
  c.deps.sessions.setPref(SCOPE_PREF, scope);
  void loadBoard(c);
}

/** Every answer fills the cache; only one for the tabs still shown touches the error. */
export async function loadBoard(c: StoreCore): Promise<void> {
  if (c.state.phase !== "ready" || isLive(c.state, c.derived)) return;
  const { period, scope } = c.state.board;
  const inSession = c.guard();
  const shown = () => c.state.board.period === period && c.state.board.scope === scope;
  c.set((s) => ({ board: { ...s.board, loading: true } }));
  try {
    const answer = await c.deps.api.leaderboard(period, scope);
    if (!inSession()) return;
    c.set((s) => ({
      board: {
        ...s.board,
        data: { ...s.board.data, [boardKey(period, scope)]: answer },
        loading: false,
        error: shown() ? false : s.board.error,
      },
    }));
  } catch {
    if (!inSession()) return;
    c.set((s) => ({ board: { ...s.board, loading: false, error: shown() ? true : s.board.error } }));
  }
}
