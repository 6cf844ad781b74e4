import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ChatImage } from "../chat";
import { SendRefused } from "../chat/ready";
import type { Recording } from "../recorder";
import { recordingOf } from "../test/recordings";
import { coreOf, friendLive, type Harness, settle, signedIn, useClock } from "../test/storeHarness";

beforeEach(() => useClock());
afterEach(() => vi.useRealTimers());

const ROOM = "!room-ann";
const CONNECTING = "Still connecting to chat. Try again in a moment.";
const png = (bytes = 10) => new Blob([new Uint8Array(bytes)], { type: "image/png" });

function withAnn(options: Parameters<typeof signedIn>[0] = {}) {
  return signedIn({
    friends: [friendLive("ann", { displayName: "Ann Lee" }), friendLive("noroom", { roomId: null })],
    ...options,
  });
}

describe("sending a text", () => {
  it("sends nothing for white space, and nothing to someone without a room", async () => {
    const h = await withAnn();
    await h.store.send("  \n ", "ann");
    await h.store.send("hi", "noroom");
    await h.store.send("hi", "stranger");
    expect([h.chat.sent, h.sounds.played]).toEqual([[], []]);
  });

  it("is quiet in the open chat of a visible page, and sounds elsewhere", async () => {
    const h = await withAnn();
    await h.store.send("  hello  ", "ann", "$quoted");
    h.store.openChat("ann");
    await h.store.send("again", "ann");
    expect(h.chat.sent).toEqual([
      { roomId: ROOM, text: "hello", replyTo: "$quoted" },
      { roomId: ROOM, text: "again" },
    ]);
    expect(h.sounds.played.filter((s) => s === "send")).toHaveLength(1);
  });

  it("answers whether the text reached the chat: a send refused before it showed is false, a failed one true", async () => {
    const h = await withAnn();
    h.chat.sendFailure = new SendRefused(CONNECTING);
    expect(await h.store.send("refused", "ann")).toBe(false);
    expect(h.state.toast).toBe(CONNECTING);
    h.chat.sendFailure = new Error("The message couldn't be sent.");
    expect(await h.store.send("failed", "ann")).toBe(true);
    h.chat.sendFailure = null;
    expect(await h.store.send("sent", "ann")).toBe(true);
    expect(await h.store.send("hi", "noroom")).toBe(false);
    coreOf(h.store).session.chat = null;
    expect(await h.store.send("no chat yet", "ann")).toBe(false);
    expect(h.state.toast).toBe(CONNECTING);
  });

  it("a failure is a toast, unless the session ended meanwhile", async () => {
    const h = await withAnn();
    h.chat.sendFailure = new Error("The message couldn't be sent.");
    await h.store.send("hi", "ann");
    expect(h.state.toast).toBe("The message couldn't be sent.");
    vi.advanceTimersByTime(2_400);
    const sending = h.store.send("late", "ann");
    h.store.signOut();
    await sending;
    expect(h.state.toast).toBeNull();
  });
});

describe("typing", () => {
  const typed = (h: Harness) => h.chat.callsOf("setTyping").map(([, on]) => on);

  it("goes out once within 4 s, stops at once when cleared, and starts again at once", async () => {
    const h = await withAnn();
    for (const text of ["a", "ab", "abc"]) {
      h.store.typingChanged(text, "ann");
      vi.advanceTimersByTime(1_000);
    }
    h.store.typingChanged("", "ann");
    h.store.typingChanged("x", "ann");
    vi.advanceTimersByTime(4_001);
    h.store.typingChanged("xy", "ann");
    expect(typed(h)).toEqual([true, false, true, true]);
  });

  it("sending or editing lets the next keystroke tell it again at once", async () => {
    const h = await withAnn();
    h.store.typingChanged("a", "ann");
    await h.store.send("a", "ann");
    h.store.typingChanged("b", "ann");
    await h.store.editMessage("ann", "m1", "fixed");
    h.store.typingChanged("c", "ann");
    expect(typed(h)).toEqual([true, true, true]);
  });
});

describe("pictures", () => {
  it("are checked first: a problem is a toast and nothing goes", async () => {
    const h = await withAnn();
    await h.store.sendImage(new Blob(["x"], { type: "image/tiff" }), { name: "a.tif" }, "ann", "look");
    await h.store.sendImage(png(10_485_761), { name: "big.png" }, "ann");
    expect(h.state.toast).toBe("Images can be up to 10 MB.");
    expect([h.chat.calls, h.chat.sent]).toEqual([[], []]);
  });

  it("go with the reply, then the text as a message of its own, even when the picture failed", async () => {
    const h = await withAnn();
    h.chat.failing.set("sendImage", new Error("The picture couldn't be sent."));
    const picture = png();
    await h.store.sendImage(picture, { name: "a.png", w: 4, h: 3 }, "ann", "  look  ", "$quoted");
    expect(h.chat.callsOf("sendImage")).toEqual([[ROOM, picture, { name: "a.png", w: 4, h: 3 }, "$quoted"]]);
    expect(h.chat.sent).toEqual([{ roomId: ROOM, text: "look" }]);
    expect(h.state.toast).toBe("The picture couldn't be sent.");
    expect(h.sounds.played.filter((s) => s === "send")).toHaveLength(1);
  });

  it("a picture refused before it showed keeps its text back, and answers false", async () => {
    const h = await withAnn();
    h.chat.failing.set("sendImage", new SendRefused(CONNECTING));
    expect(await h.store.sendImage(png(), { name: "a.png" }, "ann", "look")).toBe(false);
    expect([h.chat.sent, h.state.toast]).toEqual([[], CONNECTING]);
    h.chat.failing.set("sendImage", new Error("The picture couldn't be sent."));
    expect(await h.store.sendImage(png(), { name: "a.png" }, "ann", "look")).toBe(true);
  });

  it("the text waits for the picture to settle", async () => {
    const h = await withAnn();
    let release: () => void = () => {};
    h.chat.sendImage = () => new Promise<void>((resolve) => (release = resolve));
    const sending = h.store.sendImage(png(), { name: "a.png" }, "ann", "caption");
    await settle();
    expect(h.chat.sent).toEqual([]);
    release();
    await sending;
    expect(h.chat.sent).toEqual([{ roomId: ROOM, text: "caption" }]);
  });

  it("a sign-out while the picture goes drops its text without a word", async () => {
    const h = await withAnn();
    let release: () => void = () => {};
    h.chat.sendImage = () => new Promise<void>((resolve) => (release = resolve));
    const sending = h.store.sendImage(png(), { name: "a.png" }, "ann", "caption");
    await settle();
    h.store.signOut();
    release();
    await sending;
    expect([h.chat.sent, h.state.toast]).toEqual([[], null]);
  });
});

describe("voice notes and media addresses", () => {
  it("a note over 10 MiB is refused; one within goes with the send sound", async () => {
    const h = await withAnn();
    const big = { blob: { size: 10_485_761 } as Blob, mimetype: "audio/webm", duration: 9_000, waveform: [] } satisfies Recording;
    await h.store.sendVoice(big, "ann");
    expect([h.state.toast, h.chat.calls]).toEqual(["That voice note is too long to send.", []]);
    const note = recordingOf(new Uint8Array(4), "audio/webm", 2_000);
    await h.store.sendVoice(note, "ann");
    expect(h.chat.callsOf("sendVoice")).toEqual([[ROOM, note]]);
    expect(h.sounds.played).toEqual(["send"]);
  });

  it("addresses come from the chat service, or fail with the connecting sentence", async () => {
    const h = await withAnn();
    const image = { mxc: "mxc://hs/abc" } as ChatImage;
    expect(await h.store.imageUrl(image)).toBe("blob:image");
    coreOf(h.store).session.chat = null;
    await expect(h.store.imageUrl(image)).rejects.toThrow(CONNECTING);
    await expect(h.store.voiceUrl({ mxc: "mxc://hs/v" } as never)).rejects.toThrow(CONNECTING);
    await h.store.react("ann", "m1", "👍");
    expect(h.state.toast).toBe(CONNECTING);
  });
});

describe("nudges", () => {
  it("shake at once and sound; a failure is a toast and false", async () => {
    const h = await withAnn();
    expect(await h.store.nudge("ann")).toBe(true);
    expect([h.state.shake, h.sounds.played, h.chat.callsOf("nudge")]).toEqual([1, ["nudge"], [[ROOM]]]);
    h.chat.failing.set("nudge", new Error("The nudge couldn't be sent."));
    expect(await h.store.nudge("ann")).toBe(false);
    expect([h.state.shake, h.state.toast]).toEqual([2, "The nudge couldn't be sent."]);
    expect(await h.store.nudge("noroom")).toBe(false);
    expect(h.state.shake).toBe(2);
  });
});

describe("changing messages", () => {
  it.each([
    ["react", (h: Harness) => h.store.react("ann", "m1", "❤️"), ["m1", "❤️"]],
    ["edit", (h: Harness) => h.store.editMessage("ann", "m1", "new words"), ["m1", "new words"]],
    ["deleteMessage", (h: Harness) => h.store.deleteMessage("ann", "m1"), ["m1"]],
    ["resend", (h: Harness) => h.store.resend("ann", "m1"), ["m1"]],
  ])("%s goes to the friend's room; its failure is a toast", async (name, run, args) => {
    const h = await withAnn();
    await run(h);
    expect(h.chat.callsOf(name)).toEqual([[ROOM, ...args]]);
    h.chat.failing.set(name, new Error("That didn't work."));
    await run(h);
    expect(h.state.toast).toBe("That didn't work.");
  });

  it("copying says whether it worked", async () => {
    const h = await withAnn();
    await h.store.copyMessage("some words");
    expect([h.copied, h.state.toast]).toEqual([["some words"], "Message copied"]);
    const denied = await withAnn({ copyFails: true });
    await denied.store.copyMessage("x");
    expect(denied.state.toast).toBe("Couldn't copy that message.");
  });
});
