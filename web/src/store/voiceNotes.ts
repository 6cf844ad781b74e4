// Recording voice notes: one recording at a time, from the chat's microphone or the shortcut on an alert.

import { canRecord, micProblem, type Recording, VoiceRecorder } from "../recorder";
import { MIN_VOICE_MS } from "../voice";
import { VOICE_KEY_LABEL, VOICE_REPLY_WINDOW_MS } from "./constants";
import type { StoreCore } from "./core";
import { sendVoice } from "./messaging";
import { onIsland } from "./helpers";
import { bannerFriend } from "./modes";
import { dropBanner } from "./moments";
import { setMode } from "./operations";
import type { Friend, RecorderLike, VoiceRecording } from "./types";

/** Who the voice-reply shortcut answers: the banner's friend, else the newest alert's within 30 s. */
export function voiceReplyFriend(c: StoreCore): Friend | null {
  const s = c.state;
  if (s.phase !== "ready") return null;
  const banner = s.mode === "message" ? bannerFriend(c) : null;
  if (banner) return banner;
  const alert = c.session.lastAlert;
  if (alert === null || c.now() - alert.at > VOICE_REPLY_WINDOW_MS) return null;
  return Object.values(s.friends).find((f) => f.roomId === alert.roomId) ?? null;
}

function makeRecorder(c: StoreCore): RecorderLike | null {
  const onLimit = () => void stopRecording(c, true);
  if (c.deps.makeRecorder) return c.deps.makeRecorder(onLimit);
  return canRecord() ? new VoiceRecorder(onLimit) : null;
}

/** While you answer an alert by voice, its banner stays up; on the island it drops again if it had folded. */
function holdBanner(c: StoreCore, roomId: string): void {
  const s = c.state;
  if (s.mode === "message" && s.bannerRoom === roomId) {
    c.timers.cancel("banner");
  } else if (s.layout !== "messenger" && onIsland(s.mode)) {
    dropBanner(c, roomId, null);
    c.timers.cancel("banner");
  }
}

/**
 * Starts recording for a friend; true once the microphone runs. The recording shows at once, before the
 * browser has asked for the microphone, so that a second start is refused meanwhile.
 */
export async function startRecording(c: StoreCore, friendId: string, via: VoiceRecording["via"]): Promise<boolean> {
  const room = c.state.friends[friendId]?.roomId;
  if (c.state.recording !== null || !room) return false;
  const recorder = makeRecorder(c);
  if (recorder === null) {
    c.showToast("This browser can't record voice notes.");
    return false;
  }
  c.session.recorder = recorder;
  c.set({ recording: { friendId, via } });
  if (via === "alert") holdBanner(c, room);
  try {
    await recorder.start();
  } catch (error) {
    if (c.session.recorder === recorder) {
      c.session.recorder = null;
      c.set({ recording: null });
      c.showToast(micProblem(error));
    }
    return false;
  }
  // Let go or Escape while the browser asked.
  if (c.session.recorder !== recorder) {
    recorder.cancel();
    return false;
  }
  c.set({ recording: { friendId, via } });
  return true;
}

async function finish(recorder: RecorderLike, send: boolean): Promise<Recording | null> {
  if (!send) {
    recorder.cancel();
    return null;
  }
  try {
    return await recorder.stop();
  } catch {
    return null;
  }
}

/** Stops and sends the note, or throws it away; the views leave the recording at once. */
export async function stopRecording(c: StoreCore, send = true): Promise<void> {
  const recorder = c.session.recorder;
  const recording = c.state.recording;
  if (recorder === null || recording === null) return;
  c.session.recorder = null;
  c.set({ recording: null });
  const note = await finish(recorder, send);
  const short = note !== null && note.duration < MIN_VOICE_MS;

  if (recording.via === "alert") {
    const s = c.state;
    if (note !== null && !short) {
      // The alert is answered: the banner folds at once.
      c.session.lastAlert = null;
      if (s.mode === "message") {
        c.set({ bannerRoom: null });
        setMode(c, "rest");
      }
    } else if (s.mode === "message" && s.bannerRoom !== null) {
      // Too short, or Escape: the alert stays up to fold in its own time.
      dropBanner(c, s.bannerRoom, s.bannerReaction);
    }
  }

  if (note === null) return;
  if (short) {
    c.showToast(
      recording.via === "alert"
        ? "Hold " + VOICE_KEY_LABEL + " while you talk, then let go to send"
        : "Too short to send. Talk a little longer.",
    );
    return;
  }
  await sendVoice(c, note, recording.friendId);
}

export function cancelRecording(c: StoreCore): Promise<void> {
  return stopRecording(c, false);
}
