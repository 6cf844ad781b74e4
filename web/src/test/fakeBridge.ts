// Stand-ins for the desktop shell's bridge and the browser extension's feed, driven by the test.

import type { DesktopBridge, ExtensionHello, ShellStyle, TrackerSnapshot, Unsubscribe } from "../desktop";
import type { ExtensionTracker } from "../store";

/** Subscribers that a test can call, and the newest value a new subscriber gets at once. */
class Channel<T> {
  private readonly listeners = new Set<(value: T) => void>();
  latest: T | undefined;

  constructor(private readonly replay: boolean) {}

  subscribe(cb: (value: T) => void): Unsubscribe {
    this.listeners.add(cb);
    if (this.replay && this.latest !== undefined) cb(this.latest);
    return () => {
      this.listeners.delete(cb);
    };
  }

  emit(value: T): void {
    this.latest = value;
    for (const cb of this.listeners) cb(value);
  }

  get count(): number {
    return this.listeners.size;
  }
}

export class FakeBridge implements DesktopBridge {
  readonly snapshots = new Channel<TrackerSnapshot>(true);
  readonly links = new Channel<string>(false);
  readonly opened: string[] = [];
  attentions = 0;

  constructor(readonly style: ShellStyle = "notch") {}

  onSnapshot(cb: (snapshot: TrackerSnapshot) => void): Unsubscribe {
    return this.snapshots.subscribe(cb);
  }

  onLink(cb: (link: string) => void): Unsubscribe {
    return this.links.subscribe(cb);
  }

  openExternal(url: string): void {
    this.opened.push(url);
  }

  attention(): void {
    this.attentions++;
  }
}

export class FakeFeed implements ExtensionTracker {
  readonly snapshots = new Channel<TrackerSnapshot>(true);
  readonly hellos = new Channel<ExtensionHello>(true);
  readonly forgotten: string[] = [];
  readonly handedOver: Array<{ session: string; userId: string; api: string }> = [];

  onSnapshot(cb: (snapshot: TrackerSnapshot) => void): Unsubscribe {
    return this.snapshots.subscribe(cb);
  }

  onHello(cb: (hello: ExtensionHello) => void): Unsubscribe {
    return this.hellos.subscribe(cb);
  }

  handOver(session: string, userId: string, api: string): void {
    this.handedOver.push({ session, userId, api });
  }

  forget(userId: string): void {
    this.forgotten.push(userId);
  }
}
