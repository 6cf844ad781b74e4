import { MatrixEvent, ReceiptType } from "matrix-js-sdk";
import { describe, expect, it, vi } from "vitest";
import { decrypt, edit, encrypted, event, FRIEND, ME, reaction, type ReceiptSpec, roomWith, text } from "../test/matrixEvents";
import {
  imageFromContent,
  latestEdits,
  readUpTo,
  stripReplyFallback,
  toMessage,
  toReaction,
  unreadCount,
  voiceFromContent,
} from "./events";
import { buildRoomList } from "./roomList";

const mxc = "mxc://hs/media1";

describe("toMessage", () => {
  it("maps a friend's text", () => {
    const ev = text("hello", { id: "$a", ts: 5 });
    expect(toMessage(ev, ME)).toEqual({
      id: "$a",
      kind: "text",
      text: "hello",
      own: false,
      ts: 5,
      pending: false,
      failed: false,
      eventId: "$a",
    });
  });

  it.each([
    ["encrypting", { pending: true, failed: false }],
    ["queued", { pending: true, failed: false }],
    ["sending", { pending: true, failed: false }],
    ["sent", { pending: false, failed: false }],
    ["not_sent", { pending: false, failed: true }],
  ] as const)("keeps the transaction id of this device's echo while %s", (status, flags) => {
    const ev = text("on its way", { sender: ME, status, txnId: "txn1" });
    expect(toMessage(ev, ME)).toMatchObject({ id: "txn1", own: true, ...flags });
    expect(toMessage(ev, ME)?.eventId).toBeUndefined();
  });

  it("takes the homeserver's transaction id echo as the identity of one's own message", () => {
    const ev = text("sent", { sender: ME, id: "$s", unsigned: { transaction_id: "txn9" } });
    expect(toMessage(ev, ME)).toMatchObject({ id: "txn9", eventId: "$s", own: true });
  });

  it.each<[string, MatrixEvent]>([
    ["a cancelled echo", text("x", { sender: ME, status: "cancelled", txnId: "t" })],
    ["a text with an empty body", text("")],
    ["a text without a body", event({ content: { msgtype: "m.text" } })],
    ["a tapback", reaction("$a", "👍")],
    ["an edit", edit("$a", "new")],
    ["an encrypted edit not yet decrypted", encrypted({ relation: { rel_type: "m.replace", event_id: "$a" } })],
    ["a tapback taken off", event({ type: "m.reaction", content: {}, redacted: true })],
    ["a state event", event({ type: "m.room.member", stateKey: FRIEND, content: { membership: "join" } })],
    ["an unknown event type", event({ type: "m.sticker", content: { body: "a sticker", url: mxc } })],
    ["a picture with a web URL and no body", event({ content: { msgtype: "m.image", url: "https://x/y.png" } })],
  ])("shows nothing for %s", (_, ev) => {
    expect(toMessage(ev, ME)).toBeNull();
  });

  it.each([
    ["a notice", { msgtype: "m.notice", body: "note" }, "note"],
    ["an emote that is no nudge", { msgtype: "m.emote", body: "⚡ nudged you!" }, "⚡ nudged you!"],
    ["a file", { msgtype: "m.file", body: "report.pdf", url: mxc }, "report.pdf"],
    ["a picture with a web URL", { msgtype: "m.image", body: "cat.png", url: "https://x/cat.png" }, "cat.png"],
    ["audio without a file", { msgtype: "m.audio", body: "song" }, "song"],
  ])("shows %s as text", (_, content, shown) => {
    expect(toMessage(event({ content }), ME)).toMatchObject({ kind: "text", text: shown });
  });

  it.each([
    ["the flagged emote", { msgtype: "m.emote", body: "⚡ nudged you", "ai.kestrune.nudge": true }, "⚡ nudged you"],
    ["an emote with the flag and its own body", { msgtype: "m.emote", body: "poke", "ai.kestrune.nudge": true }, "poke"],
    ["the emote without the flag", { msgtype: "m.emote", body: "⚡ nudged you" }, "⚡ nudged you"],
    ["the older message type", { msgtype: "ai.kestrune.nudge", body: "hey" }, "hey"],
    ["the older message type without a body", { msgtype: "ai.kestrune.nudge" }, "⚡ nudged you"],
  ])("reads %s as a nudge", (_, content, shown) => {
    expect(toMessage(event({ content }), ME)).toMatchObject({ kind: "nudge", text: shown });
  });

  it("reads pictures and voice notes", () => {
    const image = event({ content: { msgtype: "m.image", body: "cat.png", url: mxc, info: { mimetype: "image/png" } } });
    expect(toMessage(image, ME)).toMatchObject({
      kind: "image",
      text: "📷 Image",
      image: { mxc, mimetype: "image/png", name: "cat.png" },
    });
    const voice = event({
      content: { msgtype: "m.audio", body: "Voice message", url: mxc, info: { mimetype: "audio/mp4", duration: 65_000 } },
    });
    expect(toMessage(voice, ME)).toMatchObject({ kind: "voice", text: "🎤 Voice note · 1:05" });
  });

  it("strips a quoted fallback only from a reply", () => {
    const body = "> <@friend:hs> earlier\n> more\n\nmy answer";
    const reply = text(body, { content: { "m.relates_to": { "m.in_reply_to": { event_id: "$q" } } } });
    expect(toMessage(reply, ME)).toMatchObject({ text: "my answer", reply: { eventId: "$q" } });
    expect(toMessage(text(body), ME)).toMatchObject({ text: body });
    expect(toMessage(text(body), ME)?.reply).toBeUndefined();
  });

  it("shows a deleted message without its reply or content", () => {
    const ev = text("gone", {
      sender: ME,
      id: "$d",
      redacted: true,
      content: { "m.relates_to": { "m.in_reply_to": { event_id: "$q" } } },
    });
    expect(toMessage(ev, ME)).toEqual({
      id: "$d",
      kind: "deleted",
      text: "",
      own: true,
      ts: ev.getTs(),
      pending: false,
      failed: false,
      eventId: "$d",
    });
    expect(toMessage(encrypted({ redacted: true }), ME)).toMatchObject({ kind: "deleted" });
  });

  it("shows a message being redacted here as deleted at once", () => {
    const ev = text("soon gone", { sender: ME });
    ev.markLocallyRedacted(event({ type: "m.room.redaction", sender: ME, status: "sending", content: {} }));
    expect(toMessage(ev, ME)).toMatchObject({ kind: "deleted", text: "" });
  });

  it("shows nothing while an encrypted message decrypts, then what it holds", async () => {
    const ev = encrypted({ id: "$e", relation: { "m.in_reply_to": { event_id: "$q" } } });
    expect(toMessage(ev, ME)).toMatchObject({ kind: "undecryptable", reply: { eventId: "$q" } });
    const decrypting = decrypt(ev, { clear: { type: "m.room.message", content: { msgtype: "m.text", body: "secret" } } });
    expect(ev.isBeingDecrypted()).toBe(true);
    expect(toMessage(ev, ME)).toBeNull();
    await decrypting;
    expect(toMessage(ev, ME)).toMatchObject({ kind: "text", text: "secret", eventId: "$e", reply: { eventId: "$q" } });
  });

  it("shows a message that failed to decrypt as undecryptable", async () => {
    const ev = encrypted({ id: "$u" });
    await decrypt(ev, { failure: "no key" });
    expect(ev.getType()).toBe("m.room.message");
    expect(toMessage(ev, ME)).toMatchObject({
      kind: "undecryptable",
      text: "Couldn't decrypt this message",
      eventId: "$u",
    });
  });

  it("reads the reply target from the decrypted content when the wire content has none", async () => {
    const ev = encrypted();
    await decrypt(ev, {
      clear: {
        type: "m.room.message",
        content: { msgtype: "m.text", body: "hi", "m.relates_to": { "m.in_reply_to": { event_id: "$inner" } } },
      },
    });
    expect(toMessage(ev, ME)?.reply).toEqual({ eventId: "$inner" });
  });

  it("applies only an edit by the message's own sender with a text msgtype", () => {
    const original = text("first", { id: "$o" });
    expect(toMessage(original, ME, edit("$o", "second"))).toMatchObject({ text: "second", edited: true });
    expect(toMessage(original, ME, edit("$o", "forged", { sender: ME }))).toMatchObject({ text: "first" });
    const noType = edit("$o", "x", { content: { "m.new_content": { body: "x" } } });
    expect(toMessage(original, ME, noType)).toMatchObject({ text: "first" });
    expect(toMessage(original, ME, noType)?.edited).toBeUndefined();
  });

  it("ignores the SDK's own application of an edit", () => {
    const original = text("first", { id: "$o" });
    original.makeReplaced(edit("$o", "second"));
    expect(original.getContent().body).toBe("second");
    expect(toMessage(original, ME)).toMatchObject({ text: "first" });
  });
});

describe("stripReplyFallback", () => {
  it.each([
    ["> quoted\n\nanswer", "answer"],
    ["> one\n>two\n\nanswer\nmore", "answer\nmore"],
    ["> quoted\nno blank line", "> quoted\nno blank line"],
    ["> only quotes\n> here", "> only quotes\n> here"],
    [">no blank after the marker\n\nx", ">no blank after the marker\n\nx"],
    ["plain", "plain"],
    ["> quoted\n\n", ""],
  ])("%j gives %j", (body, shown) => {
    expect(stripReplyFallback(body)).toBe(shown);
  });
});

describe("content readers", () => {
  const file = { url: mxc, key: { k: "k" }, iv: "iv", hashes: { sha256: "h" }, v: "v2" };

  it.each([
    [
      { url: mxc, body: "a.png" },
      { mxc, mimetype: "", name: "a.png" },
    ],
    [{ url: mxc, filename: "b.png", body: "shown" }, { name: "b.png" }],
    [{ url: mxc, body: "" }, { name: "image" }],
    [
      { file, url: "mxc://hs/ignored" },
      { mxc, file },
    ],
    [{ file: { ...file, url: 7 }, url: mxc }, { mxc }],
    [
      { url: mxc, info: { w: 640, h: 480, size: 1234, mimetype: "image/jpeg" } },
      { w: 640, h: 480, size: 1234 },
    ],
    [{ url: mxc, info: { w: 0, h: -1, size: Infinity } }, {}],
    [{ url: mxc, info: "not an object" }, { mimetype: "" }],
  ])("imageFromContent(%j) has %j", (content, expected) => {
    expect(imageFromContent({ msgtype: "m.image", ...content })).toMatchObject(expected);
  });

  it("has no picture without an mxc URI", () => {
    expect(imageFromContent({ msgtype: "m.image", url: "https://x" })).toBeNull();
    expect(imageFromContent({ msgtype: "m.image", file: { url: "http://x" } })).toBeNull();
    expect(imageFromContent({ msgtype: "m.image", url: 5 })).toBeNull();
  });

  it("keeps the file descriptor only when its URL is text", () => {
    expect(imageFromContent({ url: mxc, file: { ...file, url: 7 } })?.file).toBeUndefined();
  });

  it.each([
    [{ "org.matrix.msc1767.audio": { duration: 1234.6 } }, { duration: 1235 }],
    [{ info: { duration: 2000 } }, { duration: 2000 }],
    [{ "org.matrix.msc1767.audio": { duration: 0 }, info: { duration: 900 } }, { duration: 900 }],
    [{ "org.matrix.msc1767.audio": { duration: NaN } }, { duration: 0 }],
    [{ "org.matrix.msc1767.audio": { waveform: [0, 512, 1024, 2048, -5, "x", null] } }, { waveform: [0, 0.5, 1, 1, 0, 0, 0] }],
    [{ "org.matrix.msc1767.audio": { waveform: "none" } }, { waveform: [] }],
    [{ info: { mimetype: "audio/ogg", size: 10 } }, { mimetype: "audio/ogg", size: 10 }],
  ])("voiceFromContent with %j has %j", (extra, expected) => {
    expect(voiceFromContent({ msgtype: "m.audio", url: mxc, ...extra })).toMatchObject(expected);
  });

  it("reads a voice note only from audio", () => {
    expect(voiceFromContent({ msgtype: "m.file", url: mxc })).toBeNull();
    expect(voiceFromContent({ msgtype: "m.audio", url: "https://x" })).toBeNull();
  });
});

describe("latestEdits", () => {
  it("takes only edits by the target's sender, of loaded targets, with a text msgtype", () => {
    const target = text("t", { id: "$t" });
    const edits = latestEdits([
      target,
      edit("$t", "by someone else", { sender: ME }),
      edit("$missing", "target not loaded"),
      edit("$t", "no msgtype", { content: { "m.new_content": { body: "x" } } }),
      edit("$t", "redacted", { redacted: true }),
      edit("$t", "never sent", { status: "not_sent", txnId: "x" }),
    ]);
    expect(edits.size).toBe(0);
  });

  it("prefers this device's edit on its way up, then the latest timestamp, then the later one", () => {
    const target = text("t", { id: "$t", sender: ME });
    const early = edit("$t", "early", { sender: ME, ts: 10 });
    const late = edit("$t", "late", { sender: ME, ts: 30 });
    const tie = edit("$t", "tie", { sender: ME, ts: 30 });
    const pending = edit("$t", "pending", { sender: ME, ts: 20, status: "sending", txnId: "p" });
    expect(latestEdits([target, late, early]).get("$t")).toBe(late);
    expect(latestEdits([target, late, tie]).get("$t")).toBe(tie);
    expect(latestEdits([target, pending, late]).get("$t")).toBe(pending);
    expect(latestEdits([target, late, pending]).get("$t")).toBe(pending);
  });

  it("counts an encrypted edit once it decrypts", async () => {
    const target = text("t", { id: "$t" });
    const ev = encrypted({ relation: { rel_type: "m.replace", event_id: "$t" } });
    expect(latestEdits([target, ev]).size).toBe(0);
    await decrypt(ev, {
      clear: {
        type: "m.room.message",
        content: { msgtype: "m.text", body: "* x", "m.new_content": { msgtype: "m.text", body: "x" } },
      },
    });
    expect(latestEdits([target, ev]).get("$t")).toBe(ev);
  });
});

describe("toReaction", () => {
  it("reads a live tapback, also in the clear of an encrypted event", () => {
    expect(toReaction(reaction("$m", "👍"))).toEqual({ target: "$m", key: "👍", sender: FRIEND });
    expect(toReaction(encrypted({ relation: { rel_type: "m.annotation", event_id: "$m", key: "🔥" } }))).toEqual({
      target: "$m",
      key: "🔥",
      sender: FRIEND,
    });
  });

  it.each<[string, MatrixEvent]>([
    ["a message", text("x")],
    ["one taken off", reaction("$m", "👍", { redacted: true })],
    ["one that never sent", reaction("$m", "👍", { sender: ME, status: "not_sent", txnId: "r" })],
    ["one cancelled", reaction("$m", "👍", { sender: ME, status: "cancelled", txnId: "r" })],
    [
      "one without a key",
      event({ type: "m.reaction", content: { "m.relates_to": { rel_type: "m.annotation", event_id: "$m" } } }),
    ],
  ])("gives nothing for %s", (_, ev) => {
    expect(toReaction(ev)).toBeNull();
  });
});

describe("readUpTo", () => {
  const friend = new Set([FRIEND]);
  const mine = (id: string) => text(id, { id, sender: ME });

  it.each<[string, () => MatrixEvent[], ReceiptSpec[], number]>([
    ["the event a receipt names", () => [mine("$a"), mine("$b"), mine("$c")], [[FRIEND, "$b"]], 1],
    [
      "the later of a public and a private receipt",
      () => [mine("$a"), mine("$b"), mine("$c")],
      [
        [FRIEND, "$a"],
        [FRIEND, "$b", ReceiptType.ReadPrivate],
      ],
      1,
    ],
    ["the reader's own message after their receipt", () => [mine("$a"), text("hi"), mine("$c")], [[FRIEND, "$a"]], 1],
    ["a tapback that a receipt names", () => [mine("$a"), reaction("$a", "👍", { id: "$t", sender: ME })], [[FRIEND, "$t"]], 1],
    ["nothing for a receipt on an event not loaded", () => [mine("$a"), mine("$b")], [[FRIEND, "$gone"]], -1],
    ["nothing without a receipt", () => [mine("$a")], [], -1],
  ])("reaches %s", async (_, events, receipts, expected) => {
    const timeline = events();
    const room = await roomWith(timeline, receipts);
    expect(readUpTo(room, room.getLiveTimeline().getEvents(), friend)).toBe(expected);
  });

  it("does not count the reader's own event that is still on its way", async () => {
    const room = await roomWith([text("a", { id: "$a" }), text("b", { id: "$b" })], [[ME, "$a"]]);
    const going = text("mine", { sender: ME, status: "sending", txnId: "t1" });
    expect(readUpTo(room, [...room.getLiveTimeline().getEvents(), going], new Set([ME]))).toBe(0);
  });

  it("reads a chat of many unread messages in one pass, not one search per message", async () => {
    const reads = async (n: number) => {
      // The friend wrote first, then read none of one's replies.
      const events = [text("hi", { id: "$hi" }), ...Array.from({ length: n }, (_, i) => mine(`$m${i}`))];
      const room = await roomWith(events, [[FRIEND, "$hi"]]);
      const getId = vi.spyOn(MatrixEvent.prototype, "getId");
      buildRoomList(room, ME, { waiting: [], uploads: [] }, (eventId) => ({ eventId }));
      unreadCount(room, ME);
      const calls = getId.mock.calls.length;
      getId.mockRestore();
      return calls;
    };
    const [short, long] = [await reads(50), await reads(500)];
    // Ten times the messages: about ten times the reads, where a search per message gives a hundred times.
    expect(long / short).toBeLessThan(20);
  });
});

describe("unreadCount", () => {
  it("stops at 99", async () => {
    const room = await roomWith(Array.from({ length: 120 }, () => text("x")));
    expect(unreadCount(room, ME)).toBe(99);
  });

  it.each<[string, () => MatrixEvent[], ReceiptSpec[], number]>([
    [
      "ends at one's own message even when the receipt is older",
      () => [text("old", { id: "$r" }), text("a"), text("mine", { sender: ME }), text("b"), text("c")],
      [[ME, "$r"]],
      2,
    ],
    ["ends at what this account has read", () => [text("a"), text("b", { id: "$b" }), text("c"), text("d")], [[ME, "$b"]], 2],
    [
      "ends at what another of this account's devices read privately",
      () => [text("a", { id: "$a" }), text("b", { id: "$b" }), text("c")],
      [
        [ME, "$a"],
        [ME, "$b", ReceiptType.ReadPrivate],
      ],
      1,
    ],
    ["ends at one's own tapback", () => [text("a", { id: "$a" }), reaction("$a", "👍", { sender: ME }), text("b")], [], 1],
    [
      "passes over tapbacks, edits, deletions and state, and counts nudges and undecryptable ones",
      () => [
        text("mine", { sender: ME }),
        text("a"),
        event({ content: { msgtype: "m.emote", body: "⚡ nudged you" } }),
        encrypted(),
        reaction("$x", "👍"),
        edit("$x", "e"),
        text("gone", { redacted: true }),
        event({ type: "m.room.member", stateKey: FRIEND, content: { membership: "join" } }),
      ],
      [],
      3,
    ],
  ])("%s", async (_, events, receipts, expected) => {
    expect(unreadCount(await roomWith(events(), receipts), ME)).toBe(expected);
  });
});
