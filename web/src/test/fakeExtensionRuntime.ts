// A stand-in for the browser's extension runtime with the tracker extension installed, speaking on its port.

import { PORT_NAME, type PortLike, type RuntimeLike } from "../extensionFeed";

/** What the browser says when no installed extension has the id. */
export const NOT_INSTALLED = "Could not establish connection. Receiving end does not exist.";

const EXTENSION_ID = /^[a-p]{32}$/;

/**
 * Like the browser's messaging, messages cross as JSON copies and arrive only after the code that
 * sent them has returned; a test lets them through by awaiting (fake timers do not hold them).
 */
function later(fn: () => void): void {
  queueMicrotask(fn);
}

function copy<T>(message: T): T {
  return JSON.parse(JSON.stringify(message)) as T;
}

class PortEvent<A extends unknown[]> {
  private readonly listeners: Array<(...args: A) => void> = [];

  addListener(cb: (...args: A) => void): void {
    this.listeners.push(cb);
  }

  fire(...args: A): void {
    for (const cb of [...this.listeners]) cb(...args);
  }
}

/** One port the page opened; the extension's end is `extension` once it accepted it. */
export class FakePort implements PortLike {
  readonly onMessage = new PortEvent<[unknown]>();
  /** The browser passes the port; the page's code may ignore it. */
  readonly onDisconnect = new PortEvent<[FakePort]>();
  /** What the page posted, in order. */
  readonly posted: unknown[] = [];
  /** When the page asked for it (ms). */
  readonly openedAt = Date.now();
  open = true;
  extension: FakeTrackerExtension | null = null;

  constructor(
    readonly extensionId: string,
    readonly name: string,
    private readonly runtime: FakeExtensionRuntime,
  ) {}

  postMessage(message: unknown): void {
    if (!this.open) throw new Error("Attempting to use a disconnected port object");
    const sent = copy(message);
    this.posted.push(sent);
    later(() => {
      if (this.open) this.extension?.receive(this, sent);
    });
  }

  /** The page closes the port: the extension hears of it; the page's own listeners do not fire. */
  disconnect(): void {
    if (!this.open) return;
    this.open = false;
    later(() => this.extension?.closed(this));
  }

  /** The extension sends a message to the page. */
  deliver(message: unknown): void {
    const sent = copy(message);
    later(() => {
      if (this.open) this.onMessage.fire(sent);
    });
  }

  /** The browser ends the port from the far side, setting the runtime's last error when given. */
  drop(error?: string): void {
    if (!this.open) return;
    this.open = false;
    this.extension?.closed(this);
    later(() => this.runtime.withLastError(error, () => this.onDisconnect.fire(this)));
  }
}

/** The runtime a page sees: `connect` by extension id, and `lastError` while a port drops. */
export class FakeExtensionRuntime implements RuntimeLike {
  /** Every port the page opened, oldest first. */
  readonly ports: FakePort[] = [];
  /** Last errors that nobody read while their disconnect was handled (the browser logs these). */
  readonly uncheckedErrors: string[] = [];
  private readonly extensions = new Map<string, FakeTrackerExtension>();
  private error: { message: string } | undefined;
  private errorRead = false;

  get lastError(): { message: string } | undefined {
    this.errorRead = true;
    return this.error;
  }

  /** The newest port. */
  get port(): FakePort | undefined {
    return this.ports.at(-1);
  }

  install(extension: FakeTrackerExtension): FakeTrackerExtension {
    this.extensions.set(extension.id, extension);
    return extension;
  }

  /** The extension is disabled or removed: its ports drop. */
  uninstall(id: string): void {
    this.extensions.get(id)?.unload();
    this.extensions.delete(id);
  }

  connect(extensionId: string, options: { name: string }): FakePort {
    if (!EXTENSION_ID.test(extensionId)) throw new TypeError(`Invalid extension id: '${extensionId}'`);
    const port = new FakePort(extensionId, options.name, this);
    this.ports.push(port);
    later(() => {
      if (!port.open) return;
      const extension = this.extensions.get(extensionId);
      if (extension) extension.accept(port);
      else port.drop(NOT_INSTALLED);
    });
    return port;
  }

  /** Runs a disconnect handler with `lastError` set, noting it when the handler never read it. */
  withLastError(message: string | undefined, fire: () => void): void {
    this.error = message === undefined ? undefined : { message };
    this.errorRead = false;
    try {
      fire();
    } finally {
      if (message !== undefined && !this.errorRead) this.uncheckedErrors.push(message);
      this.error = undefined;
    }
  }
}

/** A report-only session that the page handed to the extension. */
export interface HandedSession {
  session: string;
  userId: string;
  api: string;
}

/**
 * The tracker extension's side of the port: a hello when a port connects and whenever its session
 * changes, its snapshot on connect and in answer to "get", and the session hand-over and forget.
 */
export class FakeTrackerExtension {
  version: string | undefined = "1.4.0";
  browserId = "brw-7f3a9c21";
  acct: string | null = null;
  /** What it sends on connect and answers "get" with; while null it says no snapshot. */
  snapshot: Record<string, unknown> | null = null;
  /** Sessions handed over, in order. */
  readonly sessions: HandedSession[] = [];
  /** Everything the page sent, in order. */
  readonly received: unknown[] = [];
  private readonly ports = new Set<FakePort>();

  constructor(readonly id: string) {}

  /** Ports open to it now. */
  get openPorts(): number {
    return this.ports.size;
  }

  accept(port: FakePort): void {
    if (port.name !== PORT_NAME) {
      port.drop();
      return;
    }
    port.extension = this;
    this.ports.add(port);
    port.deliver(this.helloMessage());
    if (this.snapshot) port.deliver({ t: "snapshot", snapshot: this.snapshot });
  }

  receive(port: FakePort, message: unknown): void {
    this.received.push(message);
    const m = message as Record<string, unknown>;
    if (m.t === "get") {
      if (this.snapshot) port.deliver({ t: "snapshot", snapshot: this.snapshot });
    } else if (m.t === "session") {
      const { session, userId, api } = m;
      if (typeof session !== "string" || typeof userId !== "string" || typeof api !== "string") return;
      this.sessions.push({ session, userId, api });
      this.acct = userId;
      this.sayHello();
    } else if (m.t === "forget") {
      if (m.userId !== this.acct) return;
      this.acct = null;
      this.sayHello();
    }
  }

  closed(port: FakePort): void {
    this.ports.delete(port);
  }

  /** Counts a reply: the new snapshot goes to every open port. */
  report(snapshot: Record<string, unknown>): void {
    this.snapshot = snapshot;
    this.broadcast({ t: "snapshot", snapshot });
  }

  sayHello(): void {
    this.broadcast(this.helloMessage());
  }

  /** Sends any message, well-formed or not, on every open port. */
  broadcast(message: unknown): void {
    for (const port of this.ports) port.deliver(message);
  }

  /** Disabled or removed: every port drops. */
  unload(): void {
    for (const port of [...this.ports]) port.drop();
  }

  private helloMessage(): Record<string, unknown> {
    return { t: "hello", version: this.version, browserId: this.browserId, acct: this.acct ?? "" };
  }
}
