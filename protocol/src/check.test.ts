import { describe, expect, it } from "vitest";
import { CheckError, integer, list, number, object, optional, orElse, orNull, passingItems, record, string } from "./check";
import { friendRecord, helloFrame, sessionAnswer } from "./recordChecks";

function failure(run: () => unknown): CheckError {
  try {
    run();
  } catch (error) {
    if (error instanceof CheckError) return error;
    throw error;
  }
  throw new Error("no failure");
}

describe("objects", () => {
  const shape = { name: string, age: optional(integer(0, 150)) };

  it("a request body refuses unknown fields; an answer leaves them out", () => {
    const body = { name: "Ann", extra: 1 };
    expect(failure(() => object(shape)(body))).toMatchObject({ code: "unknown_field", message: 'Unknown field "extra".' });
    expect(record(shape)(body, "answer")).toEqual({ name: "Ann" });
  });

  it("names the nested field that failed", () => {
    const nested = record({ people: list(record(shape), 10) });
    expect(failure(() => nested({ people: [{ name: "Ann" }, { name: 7 }] }, "answer")).message).toBe(
      '"answer.people[1].name" must be text.',
    );
  });

  it.each([
    ["absent", undefined, null],
    ["null", null, null],
    ["text", "!room", "!room"],
  ])("orNull reads %s as %s", (_what, value, read) => {
    expect(orNull(string)(value, "roomId")).toBe(read);
  });

  it("orElse reads a failing value as the fallback and lets other errors through", () => {
    expect(orElse(number, 0)(4.5, "rate")).toBe(4.5);
    expect(orElse(number, 0)("900", "rate")).toBe(0);
    const broken = orElse(() => {
      throw new TypeError("bug");
    }, 0);
    expect(() => broken(1, "rate")).toThrow(TypeError);
  });

  it.each<[string, unknown, number[]]>([
    ["keeps the passing items in order", [1, "2", 3, null, 4], [1, 3, 4]],
    ["reads a missing list as empty", undefined, []],
    ["reads an object as empty", { 0: 1 }, []],
  ])("passingItems %s", (_what, value, read) => {
    expect(passingItems(number)(value, "list")).toEqual(read);
  });
});

const FRIEND = {
  id: "ann",
  displayName: "Ann Friend",
  matrixUserId: "@ann:hs",
  roomId: "!room-ann",
  statusMessage: "",
  state: "online",
  outPerMin: 0,
  buckets: [[100, 5]],
};

describe("the records a client relies on", () => {
  it("keep what they know of a friend and drop what a newer server adds", () => {
    expect(friendRecord({ ...FRIEND, badge: "new" }, "friend")).toEqual(FRIEND);
  });

  it.each([
    ["a friend without a name", () => friendRecord({ ...FRIEND, displayName: undefined }, "friend"), '"friend.displayName"'],
    ["a friend in an unknown state", () => friendRecord({ ...FRIEND, state: "asleep" }, "friend"), '"friend.state"'],
    ["buckets that are not pairs", () => friendRecord({ ...FRIEND, buckets: [[1, 2, 3]] }, "friend"), '"friend.buckets[0]"'],
    ["a sign-in without Matrix credentials", () => sessionAnswer({ session: "s", user: {} }, "answer"), '"answer.user.id"'],
    [
      "a hello whose friend list is not a list",
      () => helloFrame({ t: "hello", you: "me", friends: {}, serverTime: 0 }, "hello"),
      '"hello.friends"',
    ],
  ])("refuse %s, naming the field", (_what, run, field) => {
    expect(failure(run).message).toContain(field);
  });

  it("take a hello without your own status, which the server sends before it knows one", () => {
    const hello = helloFrame({ t: "hello", you: "me", friends: [FRIEND], serverTime: 0, me: { buckets: [] } }, "hello");
    expect(hello.me).toEqual({ buckets: [] });
    expect(hello.friends).toEqual([FRIEND]);
  });
});
