import { describe, expect, it } from "vitest";
import { canDelete, canEdit, canReply, type ChatMessage, deletedLine, quoteText, replyCaption, unreadFromThem } from "./messages";

function message(fields: Partial<ChatMessage> = {}): ChatMessage {
  return { id: "m", kind: "text", text: "hi", own: true, ts: 1, pending: false, failed: false, eventId: "$m", ...fields };
}

describe("what a bubble allows", () => {
  it.each([
    ["a sent text of one's own", {}, [true, true, true]],
    ["a friend's text", { own: false }, [true, false, false]],
    ["a picture", { kind: "image" }, [true, false, true]],
    ["a voice note", { kind: "voice" }, [true, false, true]],
    ["a nudge", { kind: "nudge" }, [false, false, false]],
    ["an undecryptable one", { kind: "undecryptable" }, [false, false, true]],
    ["a deleted one", { kind: "deleted" }, [false, false, false]],
    ["one on its way", { pending: true, eventId: undefined }, [false, false, false]],
    ["one still sending that has an event id", { pending: true }, [false, false, false]],
    ["a failed one", { failed: true, eventId: undefined }, [false, false, true]],
    ["one without an event id", { eventId: undefined }, [false, false, false]],
  ] as const)("%s: reply, edit, delete", (_, fields, [reply, edit, del]) => {
    const m = message(fields as Partial<ChatMessage>);
    expect([canReply(m), canEdit(m), canDelete(m)]).toEqual([reply, edit, del]);
  });
});

describe("quote and caption texts", () => {
  it.each([
    [{ kind: "image" }, "Photo"],
    [{ kind: "voice" }, "Voice note"],
    [{ kind: "undecryptable" }, "Couldn't decrypt this message"],
    [{ kind: "deleted" }, "Deleted message"],
    [{ text: "  two\nlines   and\t tabs " }, "two lines and tabs"],
    [{ kind: "nudge", text: "⚡ nudged you" }, "⚡ nudged you"],
  ] as const)("quoteText(%j) is %j", (fields, quoted) => {
    expect(quoteText(message(fields as Partial<ChatMessage>))).toBe(quoted);
  });

  it.each([
    [true, true, "You replied to yourself"],
    [true, false, "You replied to Ada"],
    [true, undefined, "You replied"],
    [false, true, "Ada replied to you"],
    [false, false, "Ada replied"],
    [false, undefined, "Ada replied"],
  ])("replyCaption(own reply %s, quote own %s) is %j", (ownReply, own, caption) => {
    expect(replyCaption(ownReply, { eventId: "$q", ...(own === undefined ? {} : { own }) }, "Ada")).toBe(caption);
  });

  it("names who deleted a message", () => {
    expect(deletedLine(message(), "Ada")).toBe("You deleted a message");
    expect(deletedLine(message({ own: false }), "Ada")).toBe("Ada deleted a message");
  });
});

describe("unreadFromThem", () => {
  const mine = message({ id: "mine" });
  const theirs = (id: string, fields: Partial<ChatMessage> = {}) => message({ id, own: false, ...fields });

  it("takes the friend's newest messages back to one's own, oldest first", () => {
    const list = [theirs("a"), mine, theirs("b"), theirs("c", { kind: "image" }), theirs("d", { kind: "voice" })];
    expect(unreadFromThem(list, 5).map((m) => m.id)).toEqual(["b", "c", "d"]);
    expect(unreadFromThem(list, 2).map((m) => m.id)).toEqual(["c", "d"]);
  });

  it("shows at least the newest even when the count lags behind", () => {
    expect(unreadFromThem([theirs("a"), theirs("b")], 0).map((m) => m.id)).toEqual(["b"]);
  });

  it("passes over nudges, undecryptable and deleted messages", () => {
    const list = [
      theirs("a"),
      theirs("n", { kind: "nudge" }),
      theirs("u", { kind: "undecryptable" }),
      theirs("x", { kind: "deleted" }),
    ];
    expect(unreadFromThem(list, 1).map((m) => m.id)).toEqual(["a"]);
    expect(unreadFromThem([mine], 3)).toEqual([]);
  });
});
