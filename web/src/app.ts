// The application's wiring: the store with its real dependencies, its glue to the shell and the page, and the
// chat service it is given, which loads the Matrix library on first use.

import type { MatrixCredentials } from "@ambrel/protocol";
import { PendingStore } from "./accounts";
import { Api } from "./api";
import type { ChatEvents, ChatImage, ChatOptions, ChatVoice } from "./chat";
import { config } from "./config";
import { AskerStore, cryptoPrefix, deleteCryptoStores, RecoveryKeyStore, unsentKey } from "./cryptoStore";
import { desktopBridge, trayState, type DesktopBridge, type ShellStyle } from "./desktop";
import { extensionFeed } from "./extensionFeed";
import { LiveChannel } from "./live";
import type { Recording } from "./recorder";
import { browserKV, browserSessionKV, prefKey, SessionStore, tryRemove, type KV } from "./session";
import type { SoundPlayer } from "./sounds";
import { AppStore, inWindow, type ExtensionTracker, type Layout, type Mode } from "./store";
import { chatOperation } from "./store/messaging";
import type { ChatLike } from "./store/types";
import { attachVoiceShortcut } from "./voiceShortcut";

/** How `createApp` may differ from the build's configuration and the browser's defaults; all optional. */
export interface AppOptions {
  ksdUrl?: string;
  storage?: KV;
  debug?: boolean;
  /** The shell's bridge; null means no shell even when a bridge exists. */
  desktop?: DesktopBridge | null;
  /** A tracker feed for a browser tab; null means no feed. */
  tracker?: ExtensionTracker | null;
  sounds?: SoundPlayer & { enabled?: boolean };
  pendingStorage?: KV;
  navigate?: (url: string) => void;
  origin?: string;
  layout?: Layout;
}

/** A new store wired to the server, the live channel, the chat module and this page's storage. Starts nothing. */
export function createApp(options: AppOptions = {}): AppStore {
  const ksdUrl = (options.ksdUrl ?? config.ksdUrl).replace(/\/+$/, "");
  const api = new Api(ksdUrl);
  const storage = options.storage ?? browserKV();
  const recoveryKeys = new RecoveryKeyStore(storage);
  const desktop = options.desktop !== undefined ? options.desktop : desktopBridge();
  const tracker = options.tracker !== undefined ? options.tracker : desktop ? null : extensionFeed();
  return new AppStore({
    api,
    sessions: new SessionStore(storage),
    desktop,
    tracker,
    pending: new PendingStore(options.pendingStorage ?? browserSessionKV()),
    navigate: options.navigate,
    origin: options.origin,
    sounds: options.sounds,
    layout: options.layout,
    makeLive: (liveApi, { reporter }) => new LiveChannel({ baseUrl: ksdUrl, ticket: () => liveApi.liveTicket(), reporter }),
    makeChat: (events) => new LazyChat(events, { debug: options.debug, recoveryKeys, unsent: storage }),
    askers: new AskerStore(storage),
  });
}

/** The store's layout for the shell's style: the island for the notch, the tray otherwise. */
export function layoutFor(style: ShellStyle | null | undefined): Layout {
  return style === "notch" ? "island" : "tray";
}

const noop = () => {};

/**
 * Glues the store to the desktop shell: the shell's events become store operations, the tray follows the
 * store, and in the tray style the window opens, closes and hides its alert as the mode moves.
 */
export function attachToShell(store: AppStore): () => void {
  const bridge = store.desktop;
  if (!bridge) return noop;
  const offs: Array<() => void> = [];
  const tray = () => store.layout === "tray";
  if (bridge.onVisibility) offs.push(bridge.onVisibility((visible) => tray() && store.setVisible(visible)));
  if (bridge.onFront) offs.push(bridge.onFront((front) => tray() && store.setFront(front)));
  if (bridge.onStyle)
    offs.push(
      bridge.onStyle((style) => {
        store.setLayout(layoutFor(style));
        if (store.layout === "island") store.setVisible(true);
      }),
    );
  if (bridge.onOpen) offs.push(bridge.onOpen(() => store.shellOpen()));
  if (bridge.onAway) offs.push(bridge.onAway(() => store.collapse()));

  let lastTrayKey = "";
  let lastMode: Mode = store.getState().mode;
  let alerting = false;
  const follow = () => {
    const s = store.getState();
    const state = trayState(s, store.derived);
    const key = `${state.glow ?? "null"}|${state.tooltip}`;
    if (key !== lastTrayKey) {
      lastTrayKey = key;
      bridge.setTray?.(state);
    }
    const previous = lastMode;
    lastMode = s.mode;
    if (s.layout !== "tray") {
      alerting = false;
      return;
    }
    const alertNow = !s.visible && (s.mode === "live" || s.mode === "message");
    if (s.visible) {
      if (inWindow(previous) && !inWindow(s.mode)) bridge.closeWindow?.();
    } else if (inWindow(s.mode) && (previous === "live" || previous === "message")) {
      bridge.openWindow?.();
    } else if (alerting && !alertNow) {
      bridge.hideIsland?.();
    }
    alerting = alertNow;
  };
  follow();
  offs.push(store.subscribe(follow));
  return () => {
    for (const off of offs) off();
  };
}

const ACTIVITY_EVENTS = ["pointerdown", "pointermove", "keydown", "wheel", "touchstart", "focus"] as const;

/** Glues the store to the page: visibility, coming back online, input here and in other tabs, the voice-reply shortcut. */
export function attachToDocument(store: AppStore): () => void {
  if (typeof document === "undefined") return noop;
  const onVisibility = () => {
    const visible = document.visibilityState === "visible";
    if (!store.desktop) store.setVisible(visible);
    if (visible) store.userActive();
  };
  const onOnline = () => store.online();
  const onStorage = (event: StorageEvent) => {
    if (event.key === prefKey("activeAt")) store.checkPresence();
  };
  const onActive = () => store.userActive();
  const listen = { capture: true, passive: true } as const;
  document.addEventListener("visibilitychange", onVisibility);
  window.addEventListener("online", onOnline);
  window.addEventListener("storage", onStorage);
  for (const name of ACTIVITY_EVENTS) window.addEventListener(name, onActive, listen);
  const detachVoiceShortcut = attachVoiceShortcut(store);
  onVisibility();
  return () => {
    detachVoiceShortcut();
    document.removeEventListener("visibilitychange", onVisibility);
    window.removeEventListener("online", onOnline);
    window.removeEventListener("storage", onStorage);
    for (const name of ACTIVITY_EVENTS) window.removeEventListener(name, onActive, listen);
  };
}

/**
 * What the page tells the chat service: verbose logging, where this browser holds the recovery key and where it
 * keeps the messages that did not send.
 */
export type LazyChatOptions = Pick<ChatOptions, "debug" | "recoveryKeys" | "unsent">;

/** Builds the real chat service; the module that holds it is loaded only when this is called. */
export type ChatFactory = (events: ChatEvents, options: LazyChatOptions) => ChatLike;

/** Loads the chat module, which is most of the client's code, as a script of its own. */
async function loadChatService(): Promise<ChatFactory> {
  const { ChatService } = await import("./chat");
  return (events, options) => new ChatService(events, options);
}

export interface LazyChatParts {
  load?: () => Promise<ChatFactory>;
  /** Deletes a device's crypto databases while the chat module never loaded. */
  deleteStores?: (prefix: string) => Promise<void>;
}

/**
 * The store's chat service until the real one has loaded: it remembers the rooms to watch, quietly drops
 * what only watches or marks, and fails what needs the service with the connecting sentence. Once stopped
 * or wiped it never starts a service.
 */
export class LazyChat implements ChatLike {
  private service: ChatLike | null = null;
  private readonly rooms = new Set<string>();
  private stopped = false;
  private credentials: MatrixCredentials | null = null;
  private readonly load: () => Promise<ChatFactory>;
  private readonly deleteStores: (prefix: string) => Promise<void>;

  constructor(
    private readonly events: ChatEvents,
    private readonly options: LazyChatOptions,
    parts: LazyChatParts = {},
  ) {
    this.load = parts.load ?? loadChatService;
    this.deleteStores = parts.deleteStores ?? deleteCryptoStores;
  }

  async start(credentials: MatrixCredentials): Promise<void> {
    this.credentials = credentials;
    const make = await this.load();
    // The session ended while the module was on its way.
    if (this.stopped) return;
    const service = make(this.events, this.options);
    this.service = service;
    service.watch([...this.rooms]);
    this.rooms.clear();
    await service.start(credentials);
  }

  stop(): void {
    this.stopped = true;
    this.service?.stop();
  }

  async wipe(): Promise<void> {
    this.stopped = true;
    const service = this.service;
    if (service) {
      if (service.wipe) await service.wipe();
      else service.stop();
      return;
    }
    const credentials = this.credentials;
    if (credentials === null) return;
    this.options.recoveryKeys?.clear(credentials.userId);
    if (this.options.unsent) tryRemove(this.options.unsent, unsentKey(credentials.userId, credentials.deviceId));
    await this.deleteStores(cryptoPrefix(credentials.userId, credentials.deviceId));
  }

  watch(roomIds: ReadonlyArray<string | null | undefined>): void {
    if (this.service) {
      this.service.watch(roomIds);
      return;
    }
    for (const id of roomIds) if (id) this.rooms.add(id);
  }

  poke(roomIds: readonly string[]): void {
    this.service?.poke(roomIds);
  }

  setTyping(roomId: string, typing: boolean): void {
    this.service?.setTyping(roomId, typing);
  }

  markRead(roomId: string): void {
    this.service?.markRead(roomId);
  }

  /** Without a service there may be more. */
  async loadMore(roomId: string): Promise<boolean> {
    return this.service ? this.service.loadMore(roomId) : true;
  }

  canLoadMore(roomId: string): boolean {
    return this.service ? this.service.canLoadMore(roomId) : true;
  }

  heldRecoveryKey(): string | null {
    if (this.service) return this.service.heldRecoveryKey?.() ?? null;
    const userId = this.credentials?.userId;
    return userId === undefined ? null : (this.options.recoveryKeys?.load(userId) ?? null);
  }

  private ready<K extends keyof ChatLike>(name: K): NonNullable<ChatLike[K]> {
    return chatOperation(this.service, name);
  }

  async send(roomId: string, text: string, replyTo?: string): Promise<void> {
    return this.ready("send")(roomId, text, replyTo);
  }

  async sendImage(
    roomId: string,
    picture: Blob,
    info: { name: string; w?: number; h?: number },
    replyTo?: string,
  ): Promise<void> {
    return this.ready("sendImage")(roomId, picture, info, replyTo);
  }

  async imageUrl(image: ChatImage): Promise<string> {
    return this.ready("imageUrl")(image);
  }

  async sendVoice(roomId: string, recording: Recording): Promise<void> {
    return this.ready("sendVoice")(roomId, recording);
  }

  async voiceUrl(voice: ChatVoice): Promise<string> {
    return this.ready("voiceUrl")(voice);
  }

  async nudge(roomId: string): Promise<void> {
    return this.ready("nudge")(roomId);
  }

  async react(roomId: string, messageId: string, key: string): Promise<void> {
    return this.ready("react")(roomId, messageId, key);
  }

  async edit(roomId: string, messageId: string, text: string): Promise<void> {
    return this.ready("edit")(roomId, messageId, text);
  }

  async deleteMessage(roomId: string, messageId: string): Promise<void> {
    return this.ready("deleteMessage")(roomId, messageId);
  }

  async resend(roomId: string, messageId: string): Promise<void> {
    return this.ready("resend")(roomId, messageId);
  }

  async enterRecoveryKey(key: string): Promise<{ total: number; imported: number }> {
    return this.ready("enterRecoveryKey")(key);
  }
}
