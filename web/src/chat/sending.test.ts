// Sending through the chat service against the homeserver: refused sends, uploads, pictures, voice notes, media.
import "fake-indexeddb/auto";
import { resolveObjectURL } from "node:buffer";
import type { Homeserver } from "@ambrel/homeserver";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ImageGone } from "../media";
import { api, eventually, friendRoom, type Person, requestsBy, startPair } from "../test/chatPeople";
import { recordingOf } from "../test/recordings";
import type { ChatMessage } from "./messages";
import { ChatService } from "./service";
import { RecordedChat } from "../test/recordedChat";

let hs: Homeserver;
let alice: Person;
let bob: Person;
let room: string;
let plain: string;

const SEND = "PUT /rooms/{roomId}/send/{eventType}/{txnId}";
const REDACT = "PUT /rooms/{roomId}/redact/{eventId}/{txnId}";
const UPLOAD = "POST /_matrix/media/v3/upload";
const DOWNLOAD = "GET /_matrix/client/v1/media/download/{serverName}/{mediaId}";

function bubbleWith(person: Person, roomId: string, ready: (m: ChatMessage) => boolean, what: string) {
  return eventually(() => person.seen.list(roomId).findLast(ready), `${what} at ${person.account.userId}`);
}

/** The first bubble that matched in any list the person was given, once there is one. */
function firstSeen(person: Person, roomId: string, match: (m: ChatMessage) => boolean, what: string) {
  return eventually(() => person.seen.everSeen(roomId, match)[0], `${what} at ${person.account.userId}`);
}

function byId(person: Person, roomId: string, id: string): ChatMessage | undefined {
  return person.seen.list(roomId).find((message) => message.id === id);
}

/** The bytes and type behind an object URL the service gave. */
async function objectUrlContent(url: string): Promise<{ bytes: Uint8Array; type: string }> {
  const blob = resolveObjectURL(url);
  if (!blob) throw new Error(`no blob behind ${url}`);
  return { bytes: new Uint8Array(await blob.arrayBuffer()), type: blob.type };
}

function someBytes(length: number, seed: number): Uint8Array<ArrayBuffer> {
  return Uint8Array.from({ length }, (_, i) => (i * 31 + seed) % 256);
}

function picture(name: string, seed: number, type = "image/png"): File {
  return new File([someBytes(3000, seed)], name, { type });
}

/** Sends a picture from alice and gives her sent bubble and bob's copy. */
async function sendPicture(roomId: string, file: File): Promise<{ mine: ChatMessage; theirs: ChatMessage }> {
  await alice.chat.sendImage(roomId, file, { name: file.name });
  const mine = await bubbleWith(alice, roomId, (m) => m.image?.name === file.name && !!m.eventId, "the sent picture");
  const theirs = await bubbleWith(bob, roomId, (m) => m.eventId === mine.eventId, "the picture");
  return { mine, theirs };
}

beforeAll(async () => {
  ({
    hs,
    alice,
    bob,
    rooms: [room, plain],
  } = await startPair({ encrypted: 1, plain: 1 }));
}, 30_000);

beforeEach(() => {
  hs.hooks.reset();
});

afterAll(async () => {
  alice?.chat.stop();
  bob?.chat.stop();
  await hs?.close();
});

describe("the lists of one text", { timeout: 30_000 }, () => {
  it("come only for a change that shows, and keep every bubble that did not change as the same object", async () => {
    const before = alice.seen.lists.get(room)?.length ?? 0;
    await alice.chat.send(room, "just once");
    await bubbleWith(bob, room, (m) => m.text === "just once", "the text");
    await bubbleWith(alice, room, (m) => m.text === "just once" && !m.pending && !!m.eventId, "the sent text");
    const lists = alice.seen.lists.get(room)!.slice(Math.max(0, before - 1));
    expect(lists.length).toBeGreaterThan(1);
    for (let i = 1; i < lists.length; i++) {
      expect(lists[i]).not.toEqual(lists[i - 1]);
      const earlier = new Map(lists[i - 1]!.map((m) => [m.id, m]));
      for (const message of lists[i]!) {
        const old = earlier.get(message.id);
        if (old && JSON.stringify(old) === JSON.stringify(message)) expect(message).toBe(old);
      }
    }
  });
});

describe("the typing notice that a send ends", { timeout: 30_000 }, () => {
  const TYPING = "PUT /rooms/{roomId}/typing/{userId}";

  it.each([
    ["answered", 200],
    ["refused", 403],
  ])("goes out once the message's request was %s, so that it never races the message", async (_, status) => {
    // Only alice makes requests here; a refused one answers before sign-in and names nobody.
    const since = (route: string, count: number) => hs.hooks.requests(route).slice(count);
    const [sends, typings] = [hs.hooks.requests(SEND).length, hs.hooks.requests(TYPING).length];
    if (status !== 200) hs.hooks.failNext(SEND, { status });
    hs.hooks.delay(SEND, 200, 1);
    await alice.chat.send(room, `typed then sent ${status}`).catch(() => {});
    const typing = await eventually(() => since(TYPING, typings)[0], "the typing notice");
    const [send] = since(SEND, sends);
    expect(send!.status).toBe(status);
    expect(typing.at).toBeGreaterThanOrEqual(send!.at + send!.durationMs);
    // A text that did not send holds back the room's later ones until it is retried or deleted.
    const failed = alice.seen.list(room).find((m) => m.failed);
    if (failed) await alice.chat.deleteMessage(room, failed.id);
  });
});

describe("refused sends", { timeout: 30_000 }, () => {
  it("keeps a refused text as a failed bubble with its id, and a resend delivers it", async () => {
    hs.hooks.failNext(SEND, { status: 403 });
    await expect(alice.chat.send(room, "first try")).rejects.toThrow("Something went wrong. Try again.");
    const failed = await bubbleWith(alice, room, (m) => m.text === "first try" && m.failed, "the failed bubble");
    expect(failed).toMatchObject({ pending: false, own: true });
    await alice.chat.resend(room, failed.id);
    const sent = await bubbleWith(alice, room, (m) => m.text === "first try" && !!m.eventId && !m.pending, "sent");
    expect(sent.id).toBe(failed.id);
    expect(sent.failed).toBe(false);
    await bubbleWith(bob, room, (m) => m.text === "first try", "the resent text");
  });

  it("puts a resent text after the messages that arrived while it waited, as the homeserver has them", async () => {
    hs.hooks.failNext(SEND, { status: 403 });
    await expect(alice.chat.send(plain, "sent late")).rejects.toThrow();
    const failed = await bubbleWith(alice, plain, (m) => m.text === "sent late" && m.failed, "the failed bubble");
    await bob.chat.send(plain, "meanwhile");
    await bubbleWith(alice, plain, (m) => m.text === "meanwhile", "the message from meanwhile");
    await alice.chat.resend(plain, failed.id);
    const order = (person: Person) =>
      person.seen
        .list(plain)
        .filter((m) => m.text === "sent late" || m.text === "meanwhile")
        .map((m) => m.text);
    await bubbleWith(bob, plain, (m) => m.text === "sent late", "the resent text");
    expect(order(bob)).toEqual(["meanwhile", "sent late"]);
    await eventually(() => byId(alice, plain, failed.id)?.eventId, "the resent text sent");
    expect(order(alice)).toEqual(["meanwhile", "sent late"]);
  });

  it("drops a refused text that is deleted, without asking the homeserver", async () => {
    hs.hooks.failNext(SEND, { status: 403 });
    await expect(alice.chat.send(room, "never mind")).rejects.toThrow();
    const failed = await bubbleWith(alice, room, (m) => m.text === "never mind" && m.failed, "the failed bubble");
    const redactions = requestsBy(hs, alice, REDACT);
    await alice.chat.deleteMessage(room, failed.id);
    await eventually(() => !byId(alice, room, failed.id), "the bubble gone");
    expect(requestsBy(hs, alice, REDACT)).toBe(redactions);
  });

  it("refuses to delete a text that the homeserver has not answered yet", async () => {
    const inFlight = hs.hooks.delay(SEND, 3_000, 1);
    const sending = alice.chat.send(room, "in flight");
    const mine = await bubbleWith(alice, room, (m) => m.text === "in flight", "the sending bubble");
    await inFlight; // the homeserver holds the request: the message is sending, no longer encrypting
    await expect(alice.chat.deleteMessage(room, mine.id)).rejects.toThrow("That message is still sending.");
    await sending;
  });

  it("takes back an edit or a deletion that the homeserver refused", async () => {
    await alice.chat.send(room, "steady");
    const mine = await bubbleWith(alice, room, (m) => m.text === "steady" && !!m.eventId && !m.pending, "sent");

    hs.hooks.failNext(SEND, { status: 403 });
    await expect(alice.chat.edit(room, mine.id, "wobbly")).rejects.toThrow("Something went wrong. Try again.");
    await eventually(() => byId(alice, room, mine.id)?.text === "steady", "the text as it was");
    expect(byId(alice, room, mine.id)?.edited).toBeUndefined();

    hs.hooks.failNext(REDACT, { status: 403 });
    await expect(alice.chat.deleteMessage(room, mine.id)).rejects.toThrow("Something went wrong. Try again.");
    await eventually(() => byId(alice, room, mine.id)?.kind === "text", "the message back");
    expect(byId(alice, room, mine.id)?.text).toBe("steady");
  });

  it("waits for a room that the server made after the first sync, and sends into it once it arrives", async () => {
    // Alice's syncs are held back, as on a busy machine: the new room reaches her client a second late.
    void hs.hooks.delay("GET /sync", 1_000);
    await bob.chat.send(plain, "before the room");
    await bubbleWith(alice, plain, (m) => m.text === "before the room", "the message that ends her sync");
    const fresh = await friendRoom(hs, alice.account, bob.account);
    alice.chat.watch([fresh]);
    bob.chat.watch([fresh]);
    expect(alice.seen.lists.has(fresh)).toBe(false);
    const waited = [alice.chat.send(fresh, "first words"), alice.chat.nudge(fresh)];
    hs.hooks.reset();
    await Promise.all(waited);
    await bubbleWith(bob, fresh, (m) => m.text === "first words", "the first message");
    await bubbleWith(bob, fresh, (m) => m.kind === "nudge", "the nudge");
  });

  it("refuses to act before the first sync and in rooms it does not know", async () => {
    const early = new ChatService(new RecordedChat());
    await expect(early.send(room, "too early")).rejects.toThrow("Still connecting to chat. Try again in a moment.");
    await expect(early.nudge(room)).rejects.toThrow("Still connecting to chat. Try again in a moment.");
    await expect(early.imageUrl({ mxc: "mxc://localhost/x", mimetype: "image/png", name: "x" })).rejects.toThrow(
      "Still connecting to chat. Try again in a moment.",
    );
    expect(early.ready).toBe(false);
    expect(await early.loadMore(room)).toBe(false);
    // After waiting for the room, which never comes.
    await expect(alice.chat.send("!unknown:localhost", "hello?")).rejects.toThrow(
      "Still connecting to chat. Try again in a moment.",
    );
    await expect(alice.chat.react(room, "no-such-message", "👍")).rejects.toThrow("That message hasn't sent yet.");
  });
});

describe("pictures", { timeout: 30_000 }, () => {
  it("shows an encrypted picture at once under one id, and the friend downloads the same bytes", async () => {
    const file = picture("cat.png", 1);
    const sending = alice.chat.sendImage(room, file, { name: "cat.png", w: 40, h: 30 });
    const uploading = await firstSeen(alice, room, (m) => m.image?.name === "cat.png", "the uploading picture");
    expect(uploading).toMatchObject({ kind: "image", text: "📷 Image", pending: true, failed: false, progress: 0 });
    expect(uploading.image).toMatchObject({ mxc: "", mimetype: "image/png", w: 40, h: 30, size: 3000 });
    const localUrl = uploading.image!.localUrl!;
    expect(localUrl).toMatch(/^blob:/);
    await sending;

    const mine = await bubbleWith(alice, room, (m) => m.id === uploading.id && !!m.eventId, "the sent picture");
    const theirs = await bubbleWith(bob, room, (m) => m.eventId === mine.eventId, "bob's picture");
    const ids = new Set(alice.seen.everSeen(room, (m) => m.image?.name === "cat.png").map((m) => m.id));
    expect(ids).toEqual(new Set([uploading.id]));
    expect(theirs.image).toMatchObject({ mimetype: "image/png", name: "cat.png", w: 40, h: 30, size: 3000 });
    expect(theirs.image!.file).toMatchObject({ v: "v2", url: theirs.image!.mxc });

    // The homeserver holds opaque bytes without a name or type.
    const upload = hs.hooks
      .requests(UPLOAD)
      .filter((r) => r.userId === alice.account.userId)
      .at(-1)!;
    expect(upload.query).not.toContain("filename");
    const [server, mediaId] = theirs.image!.mxc.slice("mxc://".length).split("/");
    const stored = await fetch(`${hs.url}/_matrix/client/v1/media/download/${server}/${mediaId}`, {
      headers: { Authorization: `Bearer ${bob.account.accessToken}` },
    });
    expect(stored.headers.get("content-type")).toBe("application/octet-stream");
    expect(stored.headers.get("content-disposition")).toBe("attachment");
    expect(new Uint8Array(await stored.arrayBuffer())).not.toEqual(new Uint8Array(await file.arrayBuffer()));

    const downloadsBefore = requestsBy(hs, bob, DOWNLOAD);
    const url = await bob.chat.imageUrl(theirs.image!);
    expect(await bob.chat.imageUrl(theirs.image!)).toBe(url);
    expect(requestsBy(hs, bob, DOWNLOAD)).toBe(downloadsBefore + 1);
    const shown = await objectUrlContent(url);
    expect(shown.type).toBe("image/png");
    expect(shown.bytes).toEqual(new Uint8Array(await file.arrayBuffer()));

    // One's own picture keeps showing from the device and is never downloaded.
    expect(await alice.chat.imageUrl(mine.image!)).toBe(localUrl);
    expect(requestsBy(hs, alice, DOWNLOAD)).toBe(0);
  });

  it("uploads a picture in a plain room under its name and type, with sizes only when both are known", async () => {
    await alice.chat.sendImage(plain, picture("dog.jpg", 2, "image/jpeg"), { name: "dog.jpg", w: 640 });
    const mine = await bubbleWith(alice, plain, (m) => m.image?.name === "dog.jpg" && !!m.eventId, "the picture");
    const theirs = await bubbleWith(bob, plain, (m) => m.eventId === mine.eventId, "bob's picture");
    expect(theirs.image!.file).toBeUndefined();
    const upload = hs.hooks
      .requests(UPLOAD)
      .filter((r) => r.userId === alice.account.userId)
      .at(-1)!;
    expect(new URLSearchParams(upload.query).get("filename")).toBe("dog.jpg");
    const stored = hs.hooks.roomEvents(plain)!.find((record) => record.event.event_id === mine.eventId)!;
    expect(stored.event.content).toEqual({
      msgtype: "m.image",
      body: "dog.jpg",
      info: { mimetype: "image/jpeg", size: 3000 },
      url: theirs.image!.mxc,
    });
    const shown = await objectUrlContent(await bob.chat.imageUrl(theirs.image!));
    expect(shown.type).toBe("image/jpeg");
  });

  it("keeps a failed upload under its id: a resend sends it, a delete drops it without a request", async () => {
    hs.hooks.failNext(UPLOAD, { status: 500 });
    await expect(alice.chat.sendImage(room, picture("retry.png", 3), { name: "retry.png" })).rejects.toThrow();
    const failed = await bubbleWith(alice, room, (m) => m.image?.name === "retry.png" && m.failed, "the failed upload");
    expect(failed.pending).toBe(false);
    await alice.chat.resend(room, failed.id);
    const sent = await bubbleWith(alice, room, (m) => m.id === failed.id && !!m.eventId, "the resent picture");
    expect(sent.failed).toBe(false);
    await bubbleWith(bob, room, (m) => m.eventId === sent.eventId, "bob's picture");

    hs.hooks.failNext(UPLOAD, { status: 500 });
    await expect(alice.chat.sendImage(room, picture("drop.png", 4), { name: "drop.png" })).rejects.toThrow();
    const dropped = await bubbleWith(alice, room, (m) => m.image?.name === "drop.png" && m.failed, "the failed upload");
    const before = [UPLOAD, SEND, REDACT].map((route) => requestsBy(hs, alice, route));
    await alice.chat.deleteMessage(room, dropped.id);
    await eventually(() => !byId(alice, room, dropped.id), "the bubble gone");
    expect([UPLOAD, SEND, REDACT].map((route) => requestsBy(hs, alice, route))).toEqual(before);
  });

  it("refuses to delete a picture that is still uploading", async () => {
    hs.hooks.delay(UPLOAD, 400, 1);
    const sending = alice.chat.sendImage(room, picture("slow.png", 5), { name: "slow.png" });
    const uploading = await firstSeen(alice, room, (m) => m.image?.name === "slow.png", "the uploading picture");
    await expect(alice.chat.deleteMessage(room, uploading.id)).rejects.toThrow("That message is still sending.");
    await sending;
  });

  it("says what went wrong with media that is gone, changed or refused, and tries again after a failure", async () => {
    const gone = await sendPicture(room, picture("gone.png", 6));
    hs.hooks.deleteMedia(gone.theirs.image!.mxc);
    const expired = bob.chat.imageUrl(gone.theirs.image!);
    await expect(expired).rejects.toBeInstanceOf(ImageGone);
    await expect(expired).rejects.toThrow("Image expired");

    const changed = await sendPicture(room, picture("changed.png", 7));
    hs.hooks.alterMedia(changed.theirs.image!.mxc, (bytes) => {
      bytes[10] ^= 1;
      return bytes;
    });
    await expect(bob.chat.imageUrl(changed.theirs.image!)).rejects.toThrow("This image was changed on the way.");

    const flaky = await sendPicture(room, picture("flaky.png", 8));
    hs.hooks.failNext(DOWNLOAD, { status: 500 });
    await expect(bob.chat.imageUrl(flaky.theirs.image!)).rejects.toThrow("Couldn't load this image (500).");
    const shown = await objectUrlContent(await bob.chat.imageUrl(flaky.theirs.image!));
    expect(shown.bytes).toEqual(someBytes(3000, 8));
  });

  it("never gives a received picture a type the page could open as a document", async () => {
    for (const claimed of ["text/html", "image/svg+xml"]) {
      const upload = await fetch(`${hs.url}/_matrix/media/v3/upload`, {
        method: "POST",
        headers: { Authorization: `Bearer ${bob.account.accessToken}`, "Content-Type": claimed },
        body: "<script>alert(1)</script>",
      });
      const { content_uri: mxc } = (await upload.json()) as { content_uri: string };
      await api(hs, bob.account.accessToken, "PUT", `/rooms/${plain}/send/m.room.message/doc-${claimed.length}`, {
        msgtype: "m.image",
        body: "innocent.png",
        url: mxc,
        info: { mimetype: claimed },
      });
      const image = (await bubbleWith(alice, plain, (m) => m.image?.mxc === mxc, "the picture")).image!;
      expect(image.mimetype).toBe(claimed);
      expect((await objectUrlContent(await alice.chat.imageUrl(image))).type).toBe("application/octet-stream");
    }
  });
});

describe("voice notes", { timeout: 30_000 }, () => {
  it("plays one's own note at once, and the friend downloads it decrypted with its length and waveform", async () => {
    const recording = recordingOf(someBytes(2000, 9), "audio/mp4;codecs=mp4a.40.2", 4321.4);
    const sending = alice.chat.sendVoice(room, recording);
    const uploading = await firstSeen(alice, room, (m) => m.kind === "voice", "the uploading note");
    expect(uploading).toMatchObject({ text: "🎤 Voice note · 0:04", own: true, pending: true, progress: 0 });
    expect(uploading.voice).toMatchObject({ mxc: "", duration: 4321, waveform: recording.waveform, size: 2000 });
    expect(uploading.voice!.localUrl).toMatch(/^blob:/);
    await sending;
    const mine = await bubbleWith(alice, room, (m) => m.id === uploading.id && !!m.eventId, "the sent note");
    const theirs = await bubbleWith(bob, room, (m) => m.eventId === mine.eventId, "bob's note");
    // Each new message is decrypted before it is listed, never shown as undecryptable in between.
    const kinds = bob.seen.everSeen(room, (m) => m.eventId === mine.eventId).map((m) => m.kind);
    expect(new Set(kinds)).toEqual(new Set(["voice"]));
    expect(theirs).toMatchObject({ kind: "voice", text: "🎤 Voice note · 0:04" });
    expect(theirs.voice).toMatchObject({ duration: 4321, mimetype: "audio/mp4;codecs=mp4a.40.2", size: 2000 });
    expect(theirs.voice!.waveform).toEqual(recording.waveform.map((level) => Math.round(level * 1024) / 1024));
    const played = await objectUrlContent(await bob.chat.voiceUrl(theirs.voice!));
    expect(played.type).toBe("audio/mp4");
    expect(played.bytes).toEqual(someBytes(2000, 9));
    expect(await alice.chat.voiceUrl(mine.voice!)).toBe(uploading.voice!.localUrl);
  });

  it("sends a note's content in the voice-message form", async () => {
    const recording = recordingOf(someBytes(500, 10), "audio/ogg;codecs=opus", 1500);
    await alice.chat.sendVoice(plain, recording);
    const mine = await bubbleWith(alice, plain, (m) => m.kind === "voice" && !!m.eventId, "the sent note");
    const stored = hs.hooks.roomEvents(plain)!.find((record) => record.event.event_id === mine.eventId)!;
    const waveform = recording.waveform.map((level) => Math.round(level * 1024));
    expect(stored.event.content).toEqual({
      msgtype: "m.audio",
      body: "Voice message",
      info: { mimetype: "audio/ogg;codecs=opus", size: 500, duration: 1500 },
      "org.matrix.msc1767.text": "Voice message",
      "org.matrix.msc1767.audio": { duration: 1500, waveform },
      "org.matrix.msc3245.voice": {},
      url: mine.voice!.mxc,
    });
    expect(new URLSearchParams(hs.hooks.requests(UPLOAD).at(-1)!.query).get("filename")).toBe("Voice message.ogg");
  });
});
