import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { BoardPeriod, BoardResponse, BoardScope } from "@ambrel/protocol";
import { held, ok, refuse, type ServerRequest } from "../test/fakeServer";
import { harness, saved, settle, signedIn, useClock } from "../test/storeHarness";
import { memoryKV, prefKey } from "../session";

beforeEach(() => useClock());
afterEach(() => vi.useRealTimers());

function board(period: BoardPeriod, scope: BoardScope): BoardResponse {
  return { period, scope, entries: [{ name: "Zoe K.", tokens: 10, rank: 1 }], me: { rank: 4, tokens: 2 }, total: 9 };
}

/** Answers each board with its own tabs. */
function answerBoards(request: ServerRequest) {
  const query = new URLSearchParams(request.query);
  return ok(board(query.get("period") as BoardPeriod, query.get("scope") as BoardScope));
}

const fetchedTabs = (h: Awaited<ReturnType<typeof signedIn>>) => h.server.calls("GET /v1/leaderboard").map((r) => r.query);

describe("the leaderboard section", () => {
  it("opens on the remembered tabs, keeps what it had cached, and loads the shown board", async () => {
    const kv = memoryKV();
    kv.setItem(prefKey("boardPeriod"), "week");
    kv.setItem(prefKey("boardScope"), "global");
    const h = await signedIn({ kv });
    h.server.on("GET /v1/leaderboard", answerBoards);
    h.store.setEditingStatus(true);
    h.store.openBoard();
    expect([h.state.mode, h.state.editingStatus, h.state.board.period, h.state.board.scope, h.state.board.loading]).toEqual([
      "board",
      false,
      "week",
      "global",
      true,
    ]);
    await settle();
    expect(h.state.board.data["week:global"]).toEqual(board("week", "global"));
    expect(h.state.board.loading).toBe(false);
    h.store.closeBoard();
    expect(h.state.mode).toBe("list");
  });

  it("computes Friends · Today here while your score is known, and fetches it while not", async () => {
    const h = await signedIn({ hello: { me: { state: "online", outPerMin: 0, buckets: [] } } });
    h.server.on("GET /v1/leaderboard", answerBoards);
    h.store.openBoard();
    await settle();
    expect(fetchedTabs(h)).toEqual([]);

    const unknown = await signedIn();
    unknown.server.on("GET /v1/leaderboard", answerBoards);
    unknown.store.openBoard();
    await settle();
    expect(fetchedTabs(unknown)).toEqual(["?period=day&scope=friends"]);
  });

  it("remembers both tabs on every change", async () => {
    const h = await signedIn();
    h.server.on("GET /v1/leaderboard", answerBoards);
    h.store.openBoard();
    h.store.setBoard({ scope: "global" });
    h.store.setBoard({ period: "week" });
    await settle();
    expect([h.sessions.getPref("boardPeriod"), h.sessions.getPref("boardScope")]).toEqual(["week", "global"]);
    expect(Object.keys(h.state.board.data).sort()).toEqual(["day:friends", "day:global", "week:global"]);
  });

  it("a failure marks only the tabs it was for, and a late answer still fills the cache", async () => {
    const h = await signedIn();
    const friends = held();
    h.server.on("GET /v1/leaderboard", friends.handler);
    h.store.openBoard();
    h.server.on("GET /v1/leaderboard", answerBoards);
    h.store.setBoard({ scope: "global" });
    friends.answer(refuse(500, "server_error"));
    await settle();
    expect([h.state.board.scope, h.state.board.error]).toEqual(["global", false]);

    h.server.on("GET /v1/leaderboard", refuse(500, "server_error"));
    h.store.setBoard({ period: "week" });
    await settle();
    expect(h.state.board.error).toBe(true);
    h.store.setBoard({ period: "week" });
    expect(h.state.board.error).toBe(false);
  });

  it("fetches nothing while signed out", async () => {
    const h = harness({ signedIn: saved() });
    h.store.openBoard();
    await settle();
    expect(h.server.calls("GET /v1/leaderboard")).toHaveLength(0);
  });
});
