// Audio made in the page for voice-note tests: 16-bit mono WAV at 8 kHz.

const RATE = 8_000;

/** `seconds` of audio: silence, or with `tone` a quiet 440 Hz sine. */
export function wav(seconds: number, tone = false): Blob {
  const samples = Math.round(RATE * seconds);
  const view = new DataView(new ArrayBuffer(44 + samples * 2));
  const text = (at: number, s: string) => [...s].forEach((ch, i) => view.setUint8(at + i, ch.charCodeAt(0)));
  text(0, "RIFF");
  view.setUint32(4, 36 + samples * 2, true);
  text(8, "WAVEfmt ");
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, RATE, true);
  view.setUint32(28, RATE * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  text(36, "data");
  view.setUint32(40, samples * 2, true);
  if (tone)
    for (let i = 0; i < samples; i++)
      view.setInt16(44 + i * 2, Math.round(8_000 * Math.sin((2 * Math.PI * 440 * i) / RATE)), true);
  return new Blob([view.buffer], { type: "audio/wav" });
}
