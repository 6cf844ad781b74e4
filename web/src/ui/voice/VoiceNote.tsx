// A voice note's bubble: play and pause, the waveform as its progress bar (click to seek) and its length.

import { useEffect, useMemo, useRef, useState } from "react";
import type { MouseEvent } from "react";
import type { ChatVoice } from "../../chat/messages";
import { ImageGone } from "../../media";
import { clock } from "../../voice";
import { useStore } from "../hooks";
import { Icon } from "../icons";
import { barHeight, isPlayed, lengthOf, noteBars, progressOf, seekTo, shownTime } from "./notePlayer";
import type { PlayState } from "./notePlayer";

const EXPIRED = "Voice note expired";
const RETRY = "Couldn't load · Retry";
const UNPLAYABLE = "Can't play this here";

/** The one note playing in the page; starting another pauses it. */
let playing: HTMLAudioElement | null = null;

export function VoiceNote({ voice, dim = false }: { voice: ChatVoice; dim?: boolean }) {
  const store = useStore();
  const bars = useMemo(() => noteBars(voice.waveform), [voice.waveform]);
  const [state, setState] = useState<PlayState>("idle");
  const [position, setPosition] = useState(0);
  const [audioLength, setAudioLength] = useState<number | undefined>(undefined);
  const [error, setError] = useState<string | null>(null);
  const audio = useRef<HTMLAudioElement | null>(null);
  const gone = useRef(false);
  const length = lengthOf(voice.duration, audioLength);

  useEffect(() => {
    gone.current = false;
    return () => {
      gone.current = true;
      release();
    };
  }, []);

  function release() {
    const player = audio.current;
    audio.current = null;
    if (player === null) return;
    player.pause();
    if (playing === player) playing = null;
    player.removeAttribute("src");
    player.load();
  }

  function fail(text: string) {
    release();
    setState("idle");
    setError(text);
  }

  function playFrom(player: HTMLAudioElement, from?: number) {
    if (playing !== null && playing !== player) playing.pause();
    playing = player;
    if (from !== undefined) player.currentTime = from;
    player.play().then(
      () => !gone.current && setState("playing"),
      () => !gone.current && audio.current === player && fail(UNPLAYABLE),
    );
  }

  async function load(from?: number) {
    setState("loading");
    setError(null);
    let url: string;
    try {
      url = await store.voiceUrl(voice);
    } catch (e) {
      if (!gone.current) fail(e instanceof ImageGone ? EXPIRED : RETRY);
      return;
    }
    if (gone.current) return;
    const player = new Audio();
    player.preload = "auto";
    player.onloadedmetadata = player.ondurationchange = () => setAudioLength(player.duration);
    player.ontimeupdate = () => setPosition(player.currentTime);
    player.onpause = () => !player.ended && audio.current === player && setState("paused");
    player.onended = () => {
      if (playing === player) playing = null;
      setState("idle");
      setPosition(0);
    };
    player.onerror = () => audio.current === player && fail(UNPLAYABLE);
    player.src = url;
    audio.current = player;
    playFrom(player, from);
  }

  function play(from?: number) {
    if (audio.current === null) void load(from);
    else playFrom(audio.current, from);
  }

  function toggle() {
    if (state === "playing") audio.current?.pause();
    else play();
  }

  function seek(event: MouseEvent<HTMLDivElement>) {
    const box = event.currentTarget.getBoundingClientRect();
    const second = seekTo(event.clientX - box.left, box.width, length);
    if (second !== null && state !== "loading") {
      setPosition(second);
      play(second);
    }
  }

  const progress = progressOf(position, length);
  return (
    <div className={dim ? "ks-voice ks-dim" : "ks-voice"}>
      <button
        type="button"
        className="ks-voice-play"
        aria-label={state === "playing" ? "Pause voice note" : "Play voice note"}
        disabled={state === "loading" || error === EXPIRED}
        onClick={toggle}
      >
        <Icon name={state === "playing" ? "pause" : "play"} size={13} />
      </button>
      {error === null ? (
        <div
          className="ks-wave"
          role="progressbar"
          aria-label={`Voice note, ${clock(length * 1000)}`}
          aria-valuemin={0}
          aria-valuemax={Math.round(length)}
          aria-valuenow={Math.round(position)}
          onClick={seek}
        >
          {bars.map((value, i) => (
            <span
              key={i}
              className={isPlayed(i, bars.length, progress) ? "ks-played" : undefined}
              style={{ height: `${barHeight(value)}%` }}
            />
          ))}
        </div>
      ) : (
        <button type="button" className="ks-voice-error" disabled={error !== RETRY} onClick={() => play()}>
          {error}
        </button>
      )}
      <span className="ks-voice-time">{shownTime(state, position, length)}</span>
    </div>
  );
}
