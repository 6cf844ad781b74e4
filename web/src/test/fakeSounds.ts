// A sound player stand-in that records what was played.

import type { SoundName, SoundPlayer } from "../sounds";

export class FakeSounds implements SoundPlayer {
  enabled = true;
  readonly played: SoundName[] = [];

  play(name: SoundName): void {
    this.played.push(name);
  }
}
