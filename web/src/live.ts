// The live channel: one WebSocket to the server with keep-alive, a dead-connection timer and backoff.

import type { Delivered, DeliveredMsg, Interest, InterestMsg, PingMsg, ScoreMsg, ServerMsg, StatusMsg } from "@ambrel/protocol";

export type { Interest } from "@ambrel/protocol";

/** The channel's state as the store sees it. */
export type LiveState =
  | { kind: "idle" }
  | { kind: "connecting" }
  | { kind: "connected" }
  | { kind: "waiting"; retryInMs: number }
  | { kind: "unauthorized" };

/** A browser tab's own status: Online or Idle, never a rate. */
export interface PresenceMsg {
  t: "st";
  state: "online" | "idle";
  outPerMin: 0;
}

/** The frames the channel sends by itself. */
export type ViewerMsg = InterestMsg | PingMsg | DeliveredMsg | PresenceMsg;

/** The status and score frames that a channel fed by a tracker passes through `report`. */
export type ReportMsg = StatusMsg | ScoreMsg;

/** The surface used of a WebSocket. */
export interface Socket {
  /** 1 means open. */
  readonly readyState: number;
  onopen: ((ev: Event) => void) | null;
  onmessage: ((ev: MessageEvent) => void) | null;
  onclose: ((ev: CloseEvent) => void) | null;
  onerror: ((ev: Event) => void) | null;
  send(data: string): void;
  close(code?: number, reason?: string): void;
}

export interface LiveOptions {
  /** The server's base URL, "http" or "https". */
  baseUrl: string;
  /**
   * Fetches a fresh one-time ticket; fails with an error whose `status` is 401 when the session is
   * refused. An answer without a ticket counts as a failed attempt.
   */
  ticket: () => Promise<string | undefined>;
  openSocket?: (url: string) => Socket;
  /** Numbers in [0, 1) for the jitter. */
  random?: () => number;
  pingEveryMs?: number;
  pongTimeoutMs?: number;
  /** How long a ticket may take before the attempt counts as failed. */
  ticketTimeoutMs?: number;
  /** Fed by a tracker: sends status and score through `report`, never a presence. */
  reporter?: boolean;
}

const OPEN = 1;

/** The delay before reconnect attempt `attempt` (from 1): 2, 4, 8, 16, then 30 s, each ±30 %. */
export function backoffMs(attempt: number, random: () => number = Math.random): number {
  const seconds = Math.min(30, 2 ** Math.min(Math.max(attempt, 1), 5));
  return Math.round(seconds * 1000 * (0.7 + random() * 0.6));
}

/**
 * A server frame as an object, or null for anything but a JSON object with a text `t`. Frames of
 * kinds this client does not know pass through; the store ignores them.
 */
export function parseServerMsg(data: unknown): ServerMsg | null {
  if (typeof data !== "string") return null;
  let value: unknown;
  try {
    value = JSON.parse(data);
  } catch {
    return null;
  }
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  return typeof (value as { t?: unknown }).t === "string" ? (value as ServerMsg) : null;
}

/** The socket address for a ticket: the base URL on the ws or wss scheme, then "/v1/live?ticket=". */
export function liveUrl(baseUrl: string, ticket: string): string {
  const base = baseUrl.replace(/^http/, "ws").replace(/\/+$/, "");
  return base + "/v1/live?ticket=" + encodeURIComponent(ticket);
}

function refusedSession(error: unknown): boolean {
  return typeof error === "object" && error !== null && (error as { status?: unknown }).status === 401;
}

type Timer = ReturnType<typeof setTimeout>;

export class LiveChannel {
  onMessage: (frame: ServerMsg) => void = () => {};
  onState: (state: LiveState) => void = () => {};

  private readonly baseUrl: string;
  private readonly ticket: () => Promise<string | undefined>;
  private readonly openSocket: (url: string) => Socket;
  private readonly random: () => number;
  private readonly pingEveryMs: number;
  private readonly pongTimeoutMs: number;
  private readonly ticketTimeoutMs: number;
  private readonly reporter: boolean;
  private socket: Socket | null = null;
  private generation = 0;
  private attempt = 0;
  private stopped = true;
  private retryTimer: Timer | undefined;
  private pingTimer: ReturnType<typeof setInterval> | undefined;
  private deadTimer: Timer | undefined;
  private ticketTimer: Timer | undefined;
  private interest: Interest = "summary";
  private current: LiveState = { kind: "idle" };

  constructor(options: LiveOptions) {
    this.baseUrl = options.baseUrl;
    this.ticket = options.ticket;
    this.openSocket = options.openSocket ?? ((url) => new WebSocket(url));
    this.random = options.random ?? Math.random;
    this.pingEveryMs = options.pingEveryMs ?? 25_000;
    this.pongTimeoutMs = options.pongTimeoutMs ?? 10_000;
    this.ticketTimeoutMs = options.ticketTimeoutMs ?? 15_000;
    this.reporter = options.reporter ?? false;
  }

  get state(): LiveState {
    return this.current;
  }

  get connected(): boolean {
    return this.current.kind === "connected";
  }

  get currentInterest(): Interest {
    return this.interest;
  }

  start(): void {
    if (!this.stopped) return;
    this.stopped = false;
    this.attempt = 0;
    void this.connect();
  }

  /** Stops for good until the next `start`. */
  stop(): void {
    this.stopped = true;
    this.generation++;
    this.clearTimers();
    this.dropSocket(1000, "bye");
    this.setState({ kind: "idle" });
  }

  /** Reconnects at once when a reconnect is waiting. */
  kick(): void {
    if (this.stopped || this.current.kind === "connected" || this.current.kind === "connecting") {
      return;
    }
    this.attempt = 0;
    void this.connect();
  }

  setInterest(level: Interest): void {
    if (level === this.interest) return;
    this.interest = level;
    if (this.connected) this.send({ t: "interest", level });
  }

  /** A viewer's Online or Idle. */
  presence(state: "online" | "idle"): void {
    if (this.reporter) {
      throw new Error("a reporter channel sends its tracker's status through report()");
    }
    if (this.connected) this.send({ t: "st", state, outPerMin: 0 });
  }

  delivered(points: Delivered[]): void {
    if (points.length > 0 && this.connected) this.send({ t: "dl", d: points });
  }

  /** A reporter's status and score frames, sent unchanged. */
  report(frame: ReportMsg): void {
    if (!this.reporter) throw new Error("this client is a viewer: it never sends st or sc");
    if (this.connected) this.send(frame);
  }

  private async connect(): Promise<void> {
    const g = ++this.generation;
    this.clearTimers();
    this.dropSocket(1000, "reconnect");
    this.setState({ kind: "connecting" });
    // A ticket request that never settles must not leave the channel connecting for ever.
    this.ticketTimer = setTimeout(() => this.scheduleReconnect(g), this.ticketTimeoutMs);

    let ticket: string | undefined;
    try {
      ticket = await this.ticket();
    } catch (error) {
      if (g !== this.generation) return;
      if (refusedSession(error)) {
        this.stopped = true;
        this.clearTimers();
        this.setState({ kind: "unauthorized" });
      } else {
        this.scheduleReconnect(g);
      }
      return;
    }
    if (g !== this.generation || this.stopped) return;
    clearTimeout(this.ticketTimer);
    if (!ticket) {
      this.scheduleReconnect(g);
      return;
    }

    let socket: Socket;
    try {
      socket = this.openSocket(liveUrl(this.baseUrl, ticket));
    } catch {
      this.scheduleReconnect(g);
      return;
    }
    this.socket = socket;
    // Armed before the socket opens too, so a handshake that hangs is given up like a silent socket.
    this.armDeadTimer(g);
    socket.onmessage = (ev) => {
      if (g === this.generation) this.receive(g, ev.data);
    };
    socket.onclose = () => this.scheduleReconnect(g);
    socket.onerror = () => {
      // A close always follows.
    };
    socket.onopen = () => {
      if (g !== this.generation) return;
      this.armDeadTimer(g);
      this.pingTimer = setInterval(() => {
        if (g === this.generation) this.send({ t: "ping" });
      }, this.pingEveryMs);
    };
  }

  private receive(g: number, data: unknown): void {
    this.armDeadTimer(g);
    const frame = parseServerMsg(data);
    if (frame === null) return;
    if (frame.t === "hello") {
      this.attempt = 0;
      this.setState({ kind: "connected" });
      // Whoever heard the state change may have stopped or restarted the channel.
      if (g !== this.generation) return;
      if (this.interest === "full") this.send({ t: "interest", level: "full" });
    }
    this.onMessage(frame);
  }

  /** Any incoming frame re-arms it; when it fires, the socket is taken for dead. */
  private armDeadTimer(g: number): void {
    clearTimeout(this.deadTimer);
    this.deadTimer = setTimeout(() => this.scheduleReconnect(g), this.pingEveryMs + this.pongTimeoutMs);
  }

  private scheduleReconnect(g: number): void {
    if (this.stopped || g !== this.generation) return;
    const retryGeneration = ++this.generation;
    this.clearTimers();
    this.dropSocket();
    this.attempt++;
    const delay = backoffMs(this.attempt, this.random);
    this.setState({ kind: "waiting", retryInMs: delay });
    this.retryTimer = setTimeout(() => {
      if (!this.stopped && this.generation === retryGeneration) void this.connect();
    }, delay);
  }

  private send(frame: ViewerMsg | ReportMsg): void {
    const socket = this.socket;
    if (socket === null || socket.readyState !== OPEN) return;
    try {
      socket.send(JSON.stringify(frame));
    } catch {
      // A socket that is going away drops the frame; nothing is queued.
    }
  }

  /** Detaches the current socket's handlers and closes it; a failure to close is ignored. */
  private dropSocket(code?: number, reason?: string): void {
    const socket = this.socket;
    if (socket === null) return;
    this.socket = null;
    socket.onopen = socket.onmessage = socket.onclose = socket.onerror = null;
    try {
      if (code === undefined) socket.close();
      else socket.close(code, reason);
    } catch {
      // Already closed or never opened.
    }
  }

  private clearTimers(): void {
    clearTimeout(this.retryTimer);
    clearInterval(this.pingTimer);
    clearTimeout(this.deadTimer);
    clearTimeout(this.ticketTimer);
    this.retryTimer = this.pingTimer = this.deadTimer = this.ticketTimer = undefined;
  }

  private setState(state: LiveState): void {
    this.current = state;
    this.onState(state);
  }
}
