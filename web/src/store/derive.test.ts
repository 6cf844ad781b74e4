import { describe, expect, it } from "vitest";
import type { ChatMessage } from "../chat";
import { friend, NOW_BUCKET, self, stateWith } from "../test/states";
import { derive } from "./derive";
import type { Friend, State } from "./types";

function message(ts: number): ChatMessage {
  return { id: String(ts), kind: "text", text: "hi", own: false, ts, pending: false, failed: false };
}

describe("derive", () => {
  it("is one object per state record, and a new record with equal content gets a new one", () => {
    const s = stateWith({});
    expect(derive(s)).toBe(derive(s));
    expect(derive({ ...s })).not.toBe(derive(s));
  });

  it("scores only the 24-hour window at the state's now", () => {
    const old = friend("ann", 0, "online", {
      buckets: [
        [NOW_BUCKET - 144, 500],
        [NOW_BUCKET - 143, 7],
      ],
    });
    const d = derive(stateWith({ friendList: [old] }));
    expect(d.scoreOf(old)).toBe(7);
  });

  describe("the board and your rank", () => {
    it("keeps you on the board with 0 and no rank while your score is unknown", () => {
      const d = derive(stateWith({ friendList: [friend("ann", 50)] }));
      expect(d.myScore).toBe(0);
      expect(d.selfKnown).toBe(false);
      expect(d.myRank).toBeNull();
      expect(d.board.map((e) => e.id)).toEqual(["ann", "me"]);
      expect(d.rival).toBeNull();
    });

    it("orders equal scores you first, then friends by id; friends without a score stay off", () => {
      const d = derive(stateWith({ self: self(40), friendList: [friend("zed", 40), friend("amy", 40), friend("bob", 0)] }));
      expect(d.board.map((e) => e.id)).toEqual(["me", "amy", "zed"]);
      expect(d.myRank).toBe(1);
      expect(d.rankOf("zed")).toBe(3);
      expect(d.rankOf("bob")).toBeNull();
    });

    it("reads your rate only while you burn", () => {
      expect(derive(stateWith({ self: self(5, "burning", 1200) })).myRate).toBe(1200);
      expect(derive(stateWith({ self: self(5, "online", 1200) })).myRate).toBe(0);
    });
  });

  describe("glow priority", () => {
    const cases: Array<[string, Partial<State> & { friendList?: Friend[] }, unknown]> = [
      [
        "a message waiting beats everything",
        { self: self(90, "burning", 5_000), friendList: [friend("ann", 10, "burning")], unread: { "!room-ann": 2 } },
        { kind: "waiting" },
      ],
      ["first on a board of two with a score", { self: self(90), friendList: [friend("ann", 10)] }, { kind: "first", pace: 4 }],
      ["first alone is not first", { self: self(90, "burning", 1_000) }, { kind: "burning", pace: 4 }],
      ["a friend burning", { self: self(0), friendList: [friend("ann", 0, "burning")] }, { kind: "ember" }],
      ["nothing", { self: self(0), friendList: [friend("ann", 0)] }, null],
    ];
    it.each(cases)("%s", (_name, patch, glow) => {
      expect(derive(stateWith(patch)).glow).toEqual(glow);
    });

    it("glows under the island only at rest, or the lesson's glow while a glow lesson plays", () => {
      const patch = { self: self(90), friendList: [friend("ann", 10)] };
      expect(derive(stateWith({ ...patch, mode: "rest" })).notchGlow).toEqual({ kind: "first", pace: 4 });
      expect(derive(stateWith({ ...patch, mode: "peek" })).notchGlow).toBeNull();
      expect(derive(stateWith({ ...patch, mode: "live", raceLesson: { kind: "glow", index: 2 } })).notchGlow).toEqual({
        kind: "ember",
      });
    });
  });

  describe("the unread friend and the rival", () => {
    it("is the friend whose room's newest message is newest, ties to the smaller id", () => {
      const friendList = [friend("cat", 0), friend("bea", 0), friend("ann", 0), friend("dan", 0)];
      const d = derive(
        stateWith({
          friendList,
          unread: { "!room-ann": 1, "!room-bea": 3, "!room-cat": 1 },
          messages: { "!room-ann": [message(5)], "!room-bea": [message(9), message(2)], "!room-cat": [message(5)] },
        }),
      );
      expect(d.totalUnread).toBe(5);
      expect(d.unreadFriend?.id).toBe("ann");
      expect(d.rival).toEqual({ kind: "waiting", id: "ann" });
    });

    it("counts no unread for a friend without a room", () => {
      const roomless = friend("ann", 0, "online", { roomId: null });
      const d = derive(stateWith({ friendList: [roomless], unread: { null: 4 } as never }));
      expect(d.unreadOf(roomless)).toBe(0);
      expect(d.unreadFriend).toBeNull();
    });

    it("is the one just above you, or the one chasing you when you lead", () => {
      const friendList = [friend("ann", 100), friend("bob", 30)];
      expect(derive(stateWith({ self: self(50), friendList })).rival).toMatchObject({
        kind: "above",
        rank: 1,
        entry: { id: "ann" },
      });
      expect(derive(stateWith({ self: self(500), friendList })).rival).toMatchObject({ kind: "chasing", entry: { id: "ann" } });
    });
  });

  describe("the buddy list", () => {
    const friendList = [
      friend("ann", 0, "offline"),
      friend("bob", 20, "offline"),
      friend("cy", 0, "idle", { displayName: "cy Idle" }),
      friend("dee", 0, "burning", { displayName: "Dee" }),
      friend("eve", 0, "idle", { displayName: "Bea Idle" }),
      friend("fay", 60),
    ];

    it("ranks friends with a score in board order and the rest by activity, then name", () => {
      const d = derive(stateWith({ self: self(30), friendList }));
      expect(d.ranked.map((f) => f.id)).toEqual(["fay"]);
      expect(d.unranked.map((f) => f.id)).toEqual(["dee", "eve", "cy"]);
      expect(d.offlineCount).toBe(2);
      expect(d.hiddenOffline).toBe(2);
    });

    it("shows an offline friend with unread messages, with the chat open, or with Show offline on", () => {
      const withUnread = derive(stateWith({ friendList, unread: { "!room-ann": 1 } }));
      expect(withUnread.unranked.map((f) => f.id)).toContain("ann");
      expect(withUnread.hiddenOffline).toBe(1);
      expect(derive(stateWith({ friendList, chatFriendId: "bob" })).ranked.map((f) => f.id)).toEqual(["fay", "bob"]);
      const all = derive(stateWith({ friendList, showOffline: true }));
      expect(all.hiddenOffline).toBe(0);
      expect(all.unranked.at(-1)?.id).toBe("ann");
    });
  });

  it("lists Not here yet without people already among the friends", () => {
    const invitable = [
      { slackId: "U1", name: "Ann Friend", team: "T", external: false, invitedAt: null },
      { slackId: "U2", name: "Zoe New", team: "T", external: false, invitedAt: null },
    ];
    const s = stateWith({ friendList: [friend("ann", 0)], nudge: { invitable, confirming: null, nudgedAt: {} } });
    expect(derive(s).notHereYet.map((i) => i.id)).toEqual(["slack:U2"]);
  });
});
