import type { SlackInvitable } from "@ambrel/protocol";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { dayOf, nameList, notHereYet, readNudgedAt, RENUDGE_AFTER_MS } from "./nudges";

const DAY = 86_400_000;
const savedTz = process.env.TZ;
// India has no daylight saving time, so local midnight is always 18:30 UTC.
beforeAll(() => {
  process.env.TZ = "Asia/Kolkata";
});
afterAll(() => {
  process.env.TZ = savedTz;
});

/** 17:30 on 15 January 2025 in India: local day 20103. */
const NOW = Date.UTC(2025, 0, 15, 12);
const MIDNIGHT = Date.UTC(2025, 0, 15, 18, 30);

const person = (slackId: string, more: Partial<SlackInvitable> = {}): SlackInvitable => ({
  slackId,
  name: `Person ${slackId}`,
  team: "T1",
  external: false,
  invitedAt: null,
  ...more,
});
const eight = ["U1", "U2", "U3", "U4", "U5", "U6", "U7", "U8"].map((id) => person(id));
const slackIds = (rows: { slackId: string }[]) => rows.map((r) => r.slackId);

describe("dayOf", () => {
  it.each([
    [MIDNIGHT - 1, 20103],
    [MIDNIGHT, 20104],
    [NOW, 20103],
  ])("%d is local day %d", (now, day) => {
    expect(dayOf(now)).toBe(day);
  });
});

describe("notHereYet", () => {
  it("shows three, shuffled by the day, the same all day and new after local midnight", () => {
    const morning = notHereYet(eight, [], {}, MIDNIGHT - DAY);
    expect(slackIds(morning)).toEqual(["U8", "U4", "U5"]);
    expect(notHereYet(eight, [], {}, MIDNIGHT - 1)).toEqual(morning);
    expect(slackIds(notHereYet(eight, [], {}, MIDNIGHT))).toEqual(["U5", "U4", "U7"]);
  });

  it("puts people at other companies first and says where each is from", () => {
    const rows = notHereYet([person("U1"), person("X1", { external: true, name: "Xia" })], [], {}, NOW);
    expect(rows).toEqual([
      { id: "slack:X1", slackId: "X1", name: "Xia", detail: "Slack Connect" },
      { id: "slack:U1", slackId: "U1", name: "Person U1", detail: "Slack" },
    ]);
  });

  it("leaves out friends' names in any case and shows one name once", () => {
    const people = [
      person("U1", { name: "Sam Lee" }),
      person("U2", { name: "SAM LEE" }),
      person("U3", { name: "Kim" }),
      person("U4", { name: "kim" }),
      person("U5", { name: "Ola" }),
    ];
    const rows = notHereYet(people, ["sam lee"], {}, NOW);
    expect(rows.map((r) => r.name.toLowerCase()).sort()).toEqual(["kim", "ola"]);
  });

  it.each<[string, Partial<SlackInvitable>, Record<string, number>, boolean]>([
    ["invited 29 days ago stays out", { invitedAt: new Date(NOW - 29 * DAY).toISOString() }, {}, false],
    ["invited 30 days ago is back", { invitedAt: new Date(NOW - RENUDGE_AFTER_MS).toISOString() }, {}, true],
    ["an invite time that is no date counts as none", { invitedAt: "soon" }, {}, true],
    ["nudged 29 days ago stays out", {}, { "slack:U1": NOW - 29 * DAY }, false],
    ["nudged 30 days ago is back", {}, { "slack:U1": NOW - RENUDGE_AFTER_MS }, true],
    ["a mark for someone else changes nothing", {}, { "slack:U2": NOW }, true],
  ])("%s", (_, more, nudgedAt, shown) => {
    expect(notHereYet([person("U1", more)], [], nudgedAt, NOW)).toHaveLength(shown ? 1 : 0);
  });
});

describe("readNudgedAt", () => {
  it.each<[string | null, Record<string, number>]>([
    [null, {}],
    ["", {}],
    ["not json", {}],
    ["null", {}],
    ["[1, 2]", {}],
    ["42", {}],
    [`{"slack:A": ${NOW - 29 * DAY}, "slack:B": ${NOW - RENUDGE_AFTER_MS}}`, { "slack:A": NOW - 29 * DAY }],
    [`{"slack:A": "${NOW}", "slack:B": null, "slack:C": ${NOW}}`, { "slack:C": NOW }],
  ])("%j", (stored, marks) => {
    expect(readNudgedAt(stored, NOW)).toEqual(marks);
  });

  it("keeps a mark named __proto__ as a plain entry", () => {
    const marks = readNudgedAt(`{"__proto__": ${NOW}}`, NOW);
    expect(Object.keys(marks)).toEqual(["__proto__"]);
    expect(Object.getPrototypeOf(marks)).toBe(Object.prototype);
  });
});

describe("nameList", () => {
  it.each([
    [[], ""],
    [["Ada"], "Ada"],
    [["Ada", "Bo"], "Ada and Bo"],
    [["Ada", "Bo", "Cy"], "Ada, Bo and Cy"],
    [["Ada", "Bo", "Cy", "Di"], "Ada, Bo and 2 others"],
    [["Ada", "Bo", "Cy", "Di", "Ed"], "Ada, Bo and 3 others"],
  ])("%j reads %j", (names, text) => {
    expect(nameList(names)).toBe(text);
  });
});
