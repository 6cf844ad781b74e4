import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ChatMessage } from "../chat";
import { recordingOf } from "../test/recordings";
import { friendLive, type Harness, settle, signedIn, T0, useClock } from "../test/storeHarness";
import { VOICE_KEY_LABEL } from "./constants";

beforeEach(() => useClock());
afterEach(() => vi.useRealTimers());

const ROOM = "!room-ann";
const note = (duration: number) => recordingOf(new Uint8Array(8), "audio/webm", duration);
const text = (body: string): ChatMessage => ({
  id: body,
  kind: "text",
  text: body,
  own: false,
  ts: T0,
  pending: false,
  failed: false,
});

function withAnn(options: Parameters<typeof signedIn>[0] = {}) {
  return signedIn({ desktopPointer: false, friends: [friendLive("ann"), friendLive("bob")], ...options });
}

/** A message from Ann rings and drops her banner on the resting island. */
function annWrites(h: Harness, body = "hi"): void {
  h.chat.events.incoming(ROOM, text(body));
}

describe("recording from the chat", () => {
  it.each([
    [599, false],
    [600, true],
  ])("a note of %i ms is sent: %s", async (duration, sent) => {
    const h = await withAnn();
    expect(await h.store.startRecording("ann", "chat")).toBe(true);
    h.recorder.recording = note(duration);
    await h.store.stopRecording();
    expect(h.chat.callsOf("sendVoice")).toHaveLength(sent ? 1 : 0);
    expect(h.state.toast).toBe(sent ? null : "Too short to send. Talk a little longer.");
    expect(h.state.recording).toBeNull();
  });

  it("shows at once and refuses a second start while the browser asks for the microphone", async () => {
    const h = await withAnn({ micWaits: true });
    const starting = h.store.startRecording("ann", "chat");
    const shown = h.state.recording;
    expect(shown).toEqual({ friendId: "ann", via: "chat" });
    expect(await h.store.startRecording("bob", "chat")).toBe(false);
    h.recorder.allow();
    expect(await starting).toBe(true);
    expect(h.state.recording).toEqual(shown);
    expect(h.state.recording).not.toBe(shown);
    expect([h.store.recordingLevel, h.store.recordingElapsed]).toEqual([0.4, 1_200]);
  });

  it("let go before the microphone came: the late recorder is cancelled", async () => {
    const h = await withAnn({ micWaits: true });
    const starting = h.store.startRecording("ann", "chat");
    const recorder = h.recorder;
    await h.store.stopRecording();
    expect(h.state.recording).toBeNull();
    recorder.allow();
    expect(await starting).toBe(false);
    expect([recorder.cancelled, h.chat.calls]).toEqual([true, []]);
  });

  it("a refused microphone says why; refused after a stop, says nothing", async () => {
    const h = await withAnn({ micWaits: true });
    const starting = h.store.startRecording("ann", "chat");
    h.recorder.deny(new DOMException("no", "NotAllowedError"));
    expect(await starting).toBe(false);
    expect(h.state.recording).toBeNull();
    expect(h.state.toast).toBe("Ambrel can't use your microphone. Allow it in your browser's site settings, then try again.");
    vi.advanceTimersByTime(2_400);
    const again = h.store.startRecording("ann", "chat");
    await h.store.cancelRecording();
    h.recorder.deny(new DOMException("no", "NotFoundError"));
    expect([await again, h.state.toast]).toEqual([false, null]);
  });

  it("needs a microphone and a room", async () => {
    const h = await withAnn({ noMic: true, friends: [friendLive("ann"), friendLive("noroom", { roomId: null })] });
    expect(await h.store.startRecording("noroom", "chat")).toBe(false);
    expect(h.state.toast).toBeNull();
    expect(await h.store.startRecording("ann", "chat")).toBe(false);
    expect(h.state.toast).toBe("This browser can't record voice notes.");
  });

  it("cancelling throws the note away; the length limit sends it", async () => {
    const h = await withAnn();
    await h.store.startRecording("ann", "chat");
    await h.store.cancelRecording();
    expect([h.recorder.cancelled, h.recorder.stopped]).toEqual([true, false]);
    await h.store.startRecording("ann", "chat");
    h.recorder.recording = note(300_000);
    h.recorder.onLimit();
    await settle();
    expect(h.chat.callsOf("sendVoice")).toHaveLength(1);
  });
});

describe("answering an alert by voice", () => {
  it("keeps the banner up while you talk, folds it at once when sent, and answers nobody after", async () => {
    const h = await withAnn();
    annWrites(h);
    expect([h.state.mode, h.state.bannerRoom, h.store.voiceReplyFriend?.id]).toEqual(["message", ROOM, "ann"]);
    await h.store.startRecording("ann", "alert");
    vi.advanceTimersByTime(20_000);
    expect(h.state.mode).toBe("message");
    h.recorder.recording = note(20_000);
    await h.store.stopRecording();
    expect([h.state.mode, h.state.bannerRoom, h.store.voiceReplyFriend]).toEqual(["rest", null, null]);
    expect(h.chat.callsOf("sendVoice")).toHaveLength(1);
  });

  it("a tap too short leaves the alert up to fold in its own 9 s", async () => {
    const h = await withAnn();
    annWrites(h);
    await h.store.startRecording("ann", "alert");
    vi.advanceTimersByTime(5_000);
    h.recorder.recording = note(200);
    await h.store.stopRecording();
    expect(h.state.toast).toBe("Hold " + VOICE_KEY_LABEL + " while you talk, then let go to send");
    vi.advanceTimersByTime(8_999);
    expect(h.state.mode).toBe("message");
    vi.advanceTimersByTime(1);
    expect(h.state.mode).toBe("rest");
    expect(h.store.voiceReplyFriend?.id).toBe("ann");
  });

  it("drops the folded banner again on the island, but not in the messenger", async () => {
    const h = await withAnn();
    annWrites(h);
    vi.advanceTimersByTime(9_000);
    expect(h.state.mode).toBe("rest");
    await h.store.startRecording("ann", "alert");
    expect([h.state.mode, h.state.bannerRoom]).toEqual(["message", ROOM]);
    vi.advanceTimersByTime(60_000);
    expect(h.state.mode).toBe("message");

    const tab = await withAnn({ layout: "messenger" });
    await tab.store.startRecording("ann", "alert");
    expect([tab.state.mode, tab.state.bannerRoom]).toEqual(["list", null]);
  });

  it("the shortcut answers the newest alert for 30 s, then nobody", async () => {
    const h = await withAnn();
    annWrites(h);
    h.store.openList();
    vi.advanceTimersByTime(30_000);
    expect(h.store.voiceReplyFriend?.id).toBe("ann");
    vi.advanceTimersByTime(1_000);
    expect(h.store.voiceReplyFriend).toBeNull();
  });
});
