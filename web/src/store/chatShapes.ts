// What the store reads of the chat service's records and encryption states: messages, tapbacks, key stores.

/** The picture of an image message. */
export interface ChatImage {
  mxc: string;
  file?: unknown;
  mimetype: string;
  name: string;
  w?: number;
  h?: number;
  size?: number;
  localUrl?: string;
}

/** The note of a voice message. */
export interface ChatVoice {
  mxc: string;
  file?: unknown;
  mimetype: string;
  size?: number;
  duration: number;
  waveform: number[];
  localUrl?: string;
}

export interface ChatReaction {
  key: string;
  count: number;
  mine: boolean;
}

export interface ChatQuote {
  eventId: string;
  own?: boolean;
  text?: string;
}

/** One chat bubble. */
export interface ChatMessage {
  id: string;
  kind: "text" | "nudge" | "undecryptable" | "image" | "voice" | "deleted";
  text: string;
  edited?: boolean;
  own: boolean;
  ts: number;
  pending: boolean;
  failed: boolean;
  image?: ChatImage;
  voice?: ChatVoice;
  progress?: number;
  read?: boolean;
  reactions?: ChatReaction[];
  eventId?: string;
  reply?: ChatQuote;
}

/** A friend's live tapback on one of the user's messages. */
export interface IncomingReaction {
  key: string;
  message: Pick<ChatMessage, "kind" | "text">;
}

/** End-to-end encryption on this device. */
export type E2eeState =
  | { kind: "off"; reason?: string }
  | { kind: "checking" }
  | { kind: "new-key"; recoveryKey: string }
  | { kind: "needs-key" }
  | { kind: "ready"; backup: boolean }
  | { kind: "error"; message: string };

/** How the chat service tells the store what happened. */
export interface ChatEvents {
  messages(roomId: string, list: ChatMessage[]): void;
  incoming(roomId: string, message: ChatMessage): void;
  reaction?(roomId: string, reaction: IncomingReaction): void;
  unread(roomId: string, count: number): void;
  typing(roomId: string, typing: boolean): void;
  syncState(running: boolean): void;
  crypto(ok: boolean, reason?: string): void;
  loggedOut(): void;
  e2ee?(state: E2eeState): void;
  encrypted?(roomId: string, on: boolean): void;
}

/** The asking device's key pair for the key hand-off. */
export interface Asker {
  pub: string;
  jwk: JsonWebKey;
}

/** Keeps this device's asking key pair per Matrix user id and device id. */
export interface AskerStore {
  load(userId: string, deviceId: string): Asker | null;
  save(userId: string, deviceId: string, asker: Asker): void;
  clear(userId: string, deviceId: string): void;
}
