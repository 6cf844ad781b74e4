// The store's core: the state record with its replace-and-notify step, the page-long fields, clock, sounds, toast.

import type { Unsubscribe } from "../desktop";
import type { Saved } from "../session";
import type { SoundName } from "../sounds";
import { TOAST_MS } from "./constants";
import { derive } from "./derive";
import { desktopPointer, errorText } from "./helpers";
import { SessionScope } from "./sessionScope";
import { hintsFor, initialState } from "./state";
import { Timers } from "./timers";
import type { Deps, Derived, Layout, Mode, State } from "./types";

export type Patch = Partial<State> | ((s: State) => Partial<State>);

/** What the shared operations run of the features above them, handed in by the store. */
export interface Hooks {
  /** The island settled at rest: a race lesson's next step, or the hover hint. */
  atRest(c: StoreCore): void;
  /** The standings check, run a moment after the last change that can move them. */
  checkStandings(c: StoreCore): void;
}

/**
 * Everything the store holds. The operation groups are functions over this object; `AppStore` is the
 * face the views see.
 */
export class StoreCore {
  state: State;
  readonly listeners = new Set<() => void>();
  /** The signed-in session, or the stand-in scope while nobody is signed in. */
  session = new SessionScope(null);
  momentSeq = 0;
  /** A browser tab's last input on this page (ms). */
  inputAt = 0;
  unsubscribeLinks: Unsubscribe | null = null;
  readonly timers = new Timers();
  signingOut = false;
  extensionReturn: Mode = "list";
  modeChangedAt = -Infinity;
  /** In the tray layout, what the window last held, to open on again. */
  windowMode: Mode = "list";
  hoverHintShown = false;
  blocksSeq = 0;
  slackTeamsSeq = 0;
  /** Every key ask runs on this chain, one after another. */
  asking: Promise<void> = Promise.resolve();
  /** You started answering the banner that is down. */
  bannerEngaged = false;
  /** How deep the running actions are nested, and whether one of them changed the state. */
  private acting = 0;
  private changed = false;

  constructor(
    readonly deps: Deps,
    readonly hooks: Hooks,
  ) {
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

  /**
   * Lays a patch over a copy of the state and tells every listener, in the order they subscribed; inside an
   * action they hear once, when it ends.
   */
  set(patch: Patch): void {
    const part = typeof patch === "function" ? patch(this.state) : patch;
    this.state = { ...this.state, ...part };
    if (this.acting > 0) this.changed = true;
    else this.notify();
  }

  /** Runs one action: however many steps it takes, the listeners hear of its changes once, at its end. */
  act<T>(run: () => T): T {
    this.acting++;
    try {
      return run();
    } finally {
      if (--this.acting === 0 && this.changed) {
        this.changed = false;
        this.notify();
      }
    }
  }

  private notify(): void {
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

  /** The saved sign-in in use. */
  get saved(): Saved | null {
    return this.session.saved;
  }

  /** For an answer on its way: a check that holds while the session it was asked in is still the one in use. */
  guard(): () => boolean {
    const asked = this.session;
    return () => this.session === asked;
  }
}

/**
 * Runs a server or chat call for the session in use: true when it succeeded and that session still runs.
 * A failure is the failure's toast, unless the session ended meanwhile.
 */
export async function landed(c: StoreCore, call: () => Promise<unknown>): Promise<boolean> {
  const current = c.guard();
  try {
    await call();
  } catch (error) {
    if (current()) c.showToast(errorText(error));
    return false;
  }
  return current();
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
