import { describe, expect, it } from "vitest";
import type { ChatMessage } from "../../chat/messages";
import { ComposerModel, type Outgoing } from "./composerModel";

const mine = (id: string, text: string): ChatMessage => ({
  id,
  kind: "text",
  text,
  own: true,
  ts: 1,
  pending: false,
  failed: false,
  eventId: `$${id}`,
});
const theirs = (id: string): ChatMessage => ({ ...mine(id, "hi"), own: false });

/** `answer`: what the send gives back; null when it could not start. */
function model(answer: () => Promise<boolean> | null = () => Promise.resolve(true)) {
  const calls: Array<[string, ...unknown[]]> = [];
  const composer = new ComposerModel({
    send: (outgoing: Outgoing) => {
      calls.push(["send", outgoing, composer.getState().draft]);
      return answer();
    },
    edit: (id, text) => calls.push(["edit", id, text]),
    typing: (text) => calls.push(["typing", text]),
  });
  return { composer, calls };
}

describe("the composer model", () => {
  it("starts the send while the box still holds the text, then clears the text and the reply", () => {
    const { composer, calls } = model();
    composer.changeDraft("hello");
    composer.startReply(theirs("a"));
    expect(composer.send(false)).toBe("sent");
    expect(calls.at(-1)).toEqual(["send", { text: "hello", replyTo: "$a", withPicture: false }, "hello"]);
    expect(composer.getState()).toEqual({ draft: "", replyTo: null, editing: null });
  });

  it("keeps the text and the reply when the send could not start", () => {
    const { composer } = model(() => null);
    composer.changeDraft("hello");
    composer.startReply(theirs("a"));
    expect(composer.send(true)).toBeNull();
    expect(composer.getState()).toMatchObject({ draft: "hello", replyTo: { id: "a" } });
  });

  it.each([
    ["comes back", () => {}, { draft: "hello", replyTo: { id: "a" } }],
    [
      "leaves a newer text and reply alone",
      (composer: ComposerModel) => {
        composer.changeDraft("later");
        composer.startReply(theirs("b"));
      },
      { draft: "later", replyTo: { id: "b" } },
    ],
    [
      "gives the reply back beside a newer text",
      (composer: ComposerModel) => composer.changeDraft("later"),
      {
        draft: "later",
        replyTo: { id: "a" },
      },
    ],
  ])("a send refused before it showed %s", async (_what, meanwhile, after) => {
    let refuse = (_taken: boolean) => {};
    const { composer } = model(() => new Promise<boolean>((resolve) => (refuse = resolve)));
    composer.changeDraft("hello");
    composer.startReply(theirs("a"));
    expect(composer.send(false)).toBe("sent");
    expect(composer.getState()).toMatchObject({ draft: "", replyTo: null });
    meanwhile(composer);
    refuse(false);
    await Promise.resolve();
    await Promise.resolve();
    expect(composer.getState()).toMatchObject(after);
  });

  it.each([
    ["blank text alone", "  ", false, null],
    ["a picture without text", "", true, "sent"],
  ] as const)("with %s", (_what, text, withPicture, result) => {
    const { composer, calls } = model();
    composer.changeDraft(text);
    expect(composer.send(withPicture)).toBe(result);
    expect(calls.some(([name]) => name === "send")).toBe(result !== null);
  });

  it("edits in place of the typed text, gives it back after, and saves only a changed text", () => {
    const { composer, calls } = model();
    composer.changeDraft("typed");
    expect(composer.startEditing(mine("m", "old"))).toBe(true);
    expect(composer.getState()).toMatchObject({ draft: "old", editing: { id: "m" } });
    composer.changeDraft("old ");
    expect(composer.send(false)).toBe("edited");
    expect(composer.getState()).toEqual({ draft: "typed", replyTo: null, editing: null });
    composer.startEditing(mine("m", "old"));
    composer.changeDraft("new");
    composer.send(false);
    expect(calls.filter(([name]) => name !== "typing")).toEqual([["edit", "m", "new"]]);
    // Typing is told only for the composer's own text.
    expect(calls.filter(([name]) => name === "typing")).toEqual([["typing", "typed"]]);
  });

  it("ends the edit when its message goes or can't be edited, and when the chat changes friend", () => {
    const { composer } = model();
    composer.changeDraft("typed");
    composer.startEditing(mine("m", "old"));
    composer.follow([mine("m", "old")]);
    expect(composer.getState().editing).not.toBeNull();
    composer.follow([{ ...mine("m", "old"), kind: "deleted" }]);
    expect(composer.getState()).toEqual({ draft: "typed", replyTo: null, editing: null });

    composer.startReply(theirs("a"));
    composer.leave();
    expect(composer.getState()).toEqual({ draft: "typed", replyTo: null, editing: null });
  });

  it("takes no reply or edit a message can't have, and a reply ends an edit", () => {
    const { composer } = model();
    expect(composer.startEditing(theirs("a"))).toBe(false);
    expect(composer.startReply({ ...theirs("a"), pending: true })).toBe(false);
    composer.startEditing(mine("m", "old"));
    composer.startReply(theirs("a"));
    expect(composer.getState()).toMatchObject({ draft: "", editing: null, replyTo: { id: "a" } });
    expect(composer.lastEditable([mine("x", "1"), theirs("a"), mine("y", "2"), theirs("b")])?.id).toBe("y");
  });
});
