import { describe, expect, it } from "vitest";
import { befriend, connect, devPerson, standInPerTest, WAIT } from "./test/harness";
import type { Person } from "./test/harness";
import { firstNameAndInitial } from "./boards";

const env = standInPerTest();

const bucket = () => Math.floor(env.clock / 600_000);

/** Reports buckets (none older than a week) for a person from a reporter device and waits until the server has them. */
async function score(p: Person, pairs: Array<[number, number]>): Promise<void> {
  const live = await connect(env.s.ksd, p, true);
  live.channel.report({ t: "sc", b: pairs, full: true });
  const total = pairs.reduce((sum, [, tokens]) => sum + tokens, 0);
  await expect.poll(async () => (await p.api.leaderboard("week", "friends")).me.tokens, WAIT).toBe(total);
  live.stop();
}

describe("firstNameAndInitial", () => {
  it.each([
    ["Ada Lovelace", "Ada L."],
    ["  grace  brewster hopper ", "grace H."],
    ["Cher", "Cher"],
    ["Émile Ötzi", "Émile Ö."],
  ])("%s is %s", (name, shown) => expect(firstNameAndInitial(name)).toBe(shown));
});

describe("leaderboard", () => {
  it("ranks friends today and this week, ties sharing a rank", async () => {
    const me = await devPerson(env.s.ksd, "me", { displayName: "Me Myself" });
    const a = await devPerson(env.s.ksd, "a", { displayName: "Ann Arbor" });
    const b = await devPerson(env.s.ksd, "b", { displayName: "Ben Bow" });
    const c = await devPerson(env.s.ksd, "c", { displayName: "Cal Coe" });
    for (const f of [a, b, c]) await befriend(me, f);
    const now = bucket();
    await score(me, [[now, 50]]);
    await score(a, [[now, 100]]);
    await score(b, [
      [now, 100],
      [now - 200, 1000],
    ]);
    // c has no tokens today or this week.

    const day = await me.api.leaderboard("day", "friends");
    expect(day).toEqual({
      period: "day",
      scope: "friends",
      entries: [
        { id: a.id, name: "Ann Arbor", tokens: 100, rank: 1, friend: true },
        { id: b.id, name: "Ben Bow", tokens: 100, rank: 1, friend: true },
        { id: me.id, name: "Me Myself", tokens: 50, rank: 3, me: true },
      ],
      me: { rank: 3, tokens: 50 },
      total: 3,
    });
    const week = await me.api.leaderboard("week", "friends");
    expect(week.entries.map((e) => [e.name, e.tokens, e.rank])).toEqual([
      ["Ben Bow", 1100, 1],
      ["Ann Arbor", 100, 2],
      ["Me Myself", 50, 3],
    ]);
  });

  it("shows strangers on the global board by first name and initial, and only people on it", async () => {
    const me = await devPerson(env.s.ksd, "me", { displayName: "Me Myself" });
    const stranger = await devPerson(env.s.ksd, "st", { displayName: "Stan Ranger" });
    const shy = await devPerson(env.s.ksd, "shy", { displayName: "Shy Person" });
    await shy.api.updateMe({ onLeaderboard: false });
    const now = bucket();
    await score(stranger, [[now, 10]]);
    await score(shy, [[now, 99]]);

    const board = await me.api.leaderboard("day", "global");
    expect(board.entries).toEqual([{ name: "Stan R.", tokens: 10, rank: 1 }]);
    expect(board.me).toEqual({ rank: null, tokens: 0 });
    expect(board.total).toBe(1);

    const hidden = await shy.api.leaderboard("day", "global");
    expect(hidden.me).toEqual({ rank: null, tokens: 99, hidden: true });
  });

  it("marks who is burning now, and lets scores leave the day", async () => {
    const me = await devPerson(env.s.ksd, "me");
    const f = await devPerson(env.s.ksd, "f", { displayName: "Fay Fire" });
    await befriend(me, f);
    const live = await connect(env.s.ksd, f, true);
    live.channel.report({ t: "st", state: "burning", outPerMin: 700 });
    live.channel.report({ t: "sc", b: [[bucket(), 30]], full: true });
    await expect
      .poll(async () => (await me.api.leaderboard("day", "friends")).entries, WAIT)
      .toEqual([{ id: f.id, name: "Fay Fire", tokens: 30, rank: 1, friend: true, burning: true }]);
    env.clock += 24 * 60 * 60_000;
    expect((await me.api.leaderboard("day", "friends")).entries).toEqual([]);
    expect((await me.api.leaderboard("week", "friends")).entries[0]?.tokens).toBe(30);
    live.stop();
  });

  it("refuses unknown periods and scopes", async () => {
    const me = await devPerson(env.s.ksd, "me");
    await expect(me.api.leaderboard("month" as never, "friends")).rejects.toMatchObject({ status: 400 });
    await expect(me.api.leaderboard("day", "planet" as never)).rejects.toMatchObject({ status: 400 });
  });
});
