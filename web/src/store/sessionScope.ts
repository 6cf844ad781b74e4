// What lives as long as one sign-in: its connections, subscriptions, timers and the facts learnt in it.

import type { ExtensionHello, StatusReporter, Unsubscribe } from "../desktop";
import type { BucketMap, Entry } from "../game";
import type { TabPresence } from "../presence";
import type { Saved } from "../session";
import { type SessionTimerName, Timers } from "./timers";
import type { ChatLike, LiveLike, Mode, RaceNext, RecorderLike, SignInStep } from "./types";

/**
 * One signed-in session, made when it begins and ended at sign-out. While nobody is signed in, a scope
 * without a saved sign-in stands in its place, so that whatever is learnt then ends with the next sign-in.
 */
export class SessionScope {
  /** The live channel of the session. */
  live: LiveLike | null = null;
  chat: ChatLike | null = null;
  /** While a tracker feeds this client. */
  reporter: StatusReporter | null = null;
  unsubscribeTracker: Unsubscribe | null = null;
  unsubscribeHello: Unsubscribe | null = null;
  readonly timers = new Timers<SessionTimerName>();
  /** Room id to the ms up to which you have that friend's messages. */
  readonly deliveredPoints = new Map<string, number>();
  /** A hello has come on the live channel in this session. */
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
  typingSentAt = 0;
  extensionHello: ExtensionHello | null = null;
  linkingExtension = false;
  /** The tab presence last sent. */
  sentPresence: TabPresence | null = null;
  /** The onboarding step the race lessons lead to. */
  raceNext: RaceNext | null = null;
  notHereYetLoadedAt = -Infinity;
  /** Where the app goes back to after a recovery step. */
  recoveryReturn: { mode: Mode; step: SignInStep } | null = null;
  recorder: RecorderLike | null = null;
  /** The newest message alert, for the voice-reply shortcut. */
  lastAlert: { roomId: string; at: number } | null = null;

  /** `saved`: the sign-in in use, replaced when the profile or the Matrix credentials are fetched anew. */
  constructor(public saved: Saved | null) {}

  /** Ends the reporter and the tracker and hello subscriptions. */
  stopReporting(): void {
    this.unsubscribeTracker?.();
    this.unsubscribeHello?.();
    this.unsubscribeTracker = this.unsubscribeHello = null;
    this.extensionHello = null;
    this.reporter = null;
  }

  /**
   * Stops every timer, subscription, connection and recording of the session. With `wipe` the chat service
   * also deletes this device's local Matrix stores (not awaited; a failure leaves nothing to do).
   */
  end(wipe: boolean): void {
    this.timers.cancelAll();
    this.stopReporting();
    const live = this.live;
    const chat = this.chat;
    this.live = null;
    this.chat = null;
    live?.stop();
    if (wipe && chat?.wipe) chat.wipe().catch(() => {});
    else chat?.stop();
    this.recorder?.cancel();
    this.recorder = null;
  }
}
