// The live waveform of a recording: a blinking red dot, the newest levels as bars, and the elapsed time.

import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { clock } from "../../voice";
import { useStore } from "../hooks";
import { barCount, barHeights, MAX_BARS } from "./waveBars";

/** How often the waveform takes the store's level and redraws. */
export const LIVE_WAVE_MS = 60;

export function LiveWave() {
  const store = useStore();
  const wave = useRef<HTMLDivElement>(null);
  const levels = useRef<number[]>([]);
  const [width, setWidth] = useState<number | null>(null);
  // A fresh object every tick, so the bars redraw even while the elapsed time reads the same.
  const [frame, setFrame] = useState(() => ({ elapsed: store.recordingElapsed }));

  useLayoutEffect(() => {
    const node = wave.current;
    if (!node || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => setWidth(node.clientWidth));
    observer.observe(node);
    return () => observer.disconnect();
  }, []);

  useEffect(() => {
    const timer = setInterval(() => {
      const kept = levels.current;
      kept.push(store.recordingLevel);
      if (kept.length > MAX_BARS) kept.splice(0, kept.length - MAX_BARS);
      setFrame({ elapsed: store.recordingElapsed });
    }, LIVE_WAVE_MS);
    return () => clearInterval(timer);
  }, [store]);

  const time = clock(frame.elapsed);
  return (
    <div className="ks-livewave">
      <span className="ks-rec-dot" aria-hidden="true" />
      <div className="ks-wave-live" ref={wave} aria-hidden="true">
        {barHeights(levels.current, barCount(width)).map((height, i) => (
          <span key={i} style={{ height: `${height}%` }} />
        ))}
      </div>
      <span className="ks-rec-time" role="timer" aria-label={`Recording, ${time}`}>
        {time}
      </span>
    </div>
  );
}
