// The store's core: the state record with its replace-and-notify step, the private fields, clock, sounds, toast.

import type { ExtensionHello, StatusReporter, Unsubscribe } from "../desktop";
import type { BucketMap, Entry } from "../game";
import type { TabPresence } from "../presence";
import type { Saved } from "../session";
import type { SoundName } from "../sounds";
import { TOAST_MS } from "./constants";
import { derive } from "./derive";
import { desktopPointer, errorText } from "./helpers";
import { hintsFor, initialState } from "./state";
import { Timers } from "./timers";
import type {
  ChatLike,
  Deps,
  Derived,
  Layout,
  LiveLike,
  Mode,
  RaceNext,
  RecorderLike,
  SignInStep,
  State,
} from "./types";

export type Patch = Partial<State> | ((s: State) => Partial<State>);

/**
 * Everything the store holds. The operation groups are functions over this object; `AppStore` is the
 * face the views see.
 */
export class StoreCore {
  state: State;
  readonly listeners = new Set<() => void>();
  /** The live channel of the signed-in session. */
  live: LiveLike | null = null;
  chat: ChatLike | null = null;
  /** Room id to the ms up to which you have that friend's messages. */
  readonly deliveredPoints = new Map<string, number>();
  /** The saved sign-in in use. */
  saved: Saved | null = null;
  /** A hello has come on the live channel since sign-in. */
  helloSeen = false;
  readonly stoppedBurningAt = new Map<string, number>();
  selfStoppedBurningAt: number | undefined = undefined;
  readonly onlineAnnouncedAt = new Map<string, number>();
  helloAt: number | undefined = undefined;
  /** Your account id as the last hello gave it. */
  youId: string | null = null;
  /** In the desktop shell: your other devices' bucket maps by device id. */
  readonly otherDevices = new Map<string, BucketMap>();
  /** The device id the server gives this connection. */
  selfDevice: string | null = null;
  /** The standings at the last standings check. */
  lastBoard: Entry[] | null = null;
  momentSeq = 0;
  typingSentAt = 0;
  /** While a tracker feeds this client. */
  reporter: StatusReporter | null = null;
  unsubscribeTracker: Unsubscribe | null = null;
  unsubscribeHello: Unsubscribe | null = null;
  extensionHello: ExtensionHello | null = null;
  linkingExtension = false;
  unsubscribeLinks: Unsubscribe | null = null;
  /** A browser tab's last input on this page (ms). */
  inputAt = 0;
  /** The tab presence last sent. */
  sentPresence: TabPresence | null = null;
  readonly timers = new Timers();
  /** The onboarding step the race lessons lead to. */
  raceNext: RaceNext | null = null;
  signingOut = false;
  notHereYetLoadedAt = -Infinity;
  /** Where the app goes back to after a recovery step. */
  recoveryReturn: { mode: Mode; step: SignInStep } | null = null;
  extensionReturn: Mode = "list";
  modeChangedAt = -Infinity;
  /** In the tray layout, what the window last held, to open on again. */
  windowMode: Mode = "list";
  hoverHintShown = false;
  blocksSeq = 0;
  slackTeamsSeq = 0;
  /** Every key ask runs on this chain, one after another. */
  asking: Promise<void> = Promise.resolve();
  recorder: RecorderLike | null = null;
  /** The newest message alert, for the voice-reply shortcut. */
  lastAlert: { roomId: string; at: number } | null = null;
  /** You started answering the banner that is down. */
  bannerEngaged = false;

  constructor(readonly deps: Deps) {
    const layout = deps.layout ?? "island";
    this.state = initialState(layout, this.now(), this.hintsForLayout(layout), deps.sessions);
    if (deps.sounds) deps.sounds.enabled = this.state.soundOn;
  }

  /** The shell's bridge, present only inside the desktop shell. */
  get desktop() {
    return this.deps.desktop ?? null;
  }

  get derived(): Derived {
    return derive(this.state);
  }

  now(): number {
    return this.deps.now ? this.deps.now() : Date.now();
  }

  /** Lays a patch over a copy of the state and tells every listener, in the order they subscribed. */
  set(patch: Patch): void {
    const part = typeof patch === "function" ? patch(this.state) : patch;
    this.state = { ...this.state, ...part };
    for (const listener of this.listeners) listener();
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  play(name: SoundName): void {
    this.deps.sounds?.play(name);
  }

  /** Shows the toast line; it clears after `ms` unless another text took its place. */
  showToast(text: string, ms: number = TOAST_MS): void {
    this.set({ toast: text });
    this.timers.start("toast", ms, () => {
      if (this.state.toast === text) this.set({ toast: null });
    });
  }

  /** The one-time hints that apply in a layout on this device. */
  hintsForLayout(layout: Layout): State["hints"] {
    const pointer = this.deps.desktopPointer ?? desktopPointer(this.desktop !== null);
    return hintsFor(layout, pointer, this.deps.sessions);
  }

  /** Writes a text to the clipboard: the `copy` dependency, else the browser's. */
  async copy(text: string): Promise<void> {
    if (this.deps.copy) await this.deps.copy(text);
    else await globalThis.navigator.clipboard.writeText(text);
  }

  /** The session token of the sign-in in use, to tell whether a late answer still belongs to it. */
  session(): string | null {
    return this.saved?.session ?? null;
  }
}

/**
 * Runs a server or chat call for the session in use: true when it succeeded and that session still runs.
 * A failure is the failure's toast, unless the session ended meanwhile.
 */
export async function landed(c: StoreCore, call: () => Promise<unknown>): Promise<boolean> {
  const session = c.session();
  try {
    await call();
  } catch (error) {
    if (c.session() === session) c.showToast(errorText(error));
    return false;
  }
  return c.session() === session;
}

/** Sound on or off, kept as the preference "sound"; coming on plays a tick. */
export function toggleSound(c: StoreCore): void {
  const on = !c.state.soundOn;
  c.set({ soundOn: on });
  if (c.deps.sounds) c.deps.sounds.enabled = on;
  c.deps.sessions.setPref("sound", on ? null : "off");
  if (on) c.play("tick");
}

/** Show offline friends, kept as the preference "offline". */
export function toggleOffline(c: StoreCore): void {
  const shown = !c.state.showOffline;
  c.set({ showOffline: shown });
  c.deps.sessions.setPref("offline", shown ? "shown" : null);
}

/** The buddy list's height; the preference keeps it rounded, the state as given. */
export function setListHeight(c: StoreCore, height: number | null): void {
  c.set({ listHeight: height });
  c.deps.sessions.setPref("listHeight", height === null ? null : String(Math.round(height)));
}
