// A desktop bridge with every shell command, recording each call in order, for views and shell glue.

import type { ShapeBox, ShellStyle, TrayState, Unsubscribe } from "../desktop";
import { FakeBridge } from "./fakeBridge";

/** One command the page gave the shell, with its arguments. */
export type BridgeCall = [command: string, ...args: unknown[]];

export class RecordingBridge extends FakeBridge {
  readonly calls: BridgeCall[] = [];
  private readonly listeners = new Map<string, Set<(value: never) => void>>();

  /** The calls of one command, each as its arguments. */
  callsOf(command: string): unknown[][] {
    return this.calls.filter(([name]) => name === command).map(([, ...args]) => args);
  }

  /** Delivers a shell event ("style", "open", "away", "visibility", "front") to the page's listeners. */
  emitEvent(event: string, value?: unknown): void {
    for (const cb of this.listeners.get(event) ?? []) (cb as (value: unknown) => void)(value);
  }

  private listen<T>(event: string, cb: (value: T) => void): Unsubscribe {
    const set = this.listeners.get(event) ?? new Set();
    this.listeners.set(event, set);
    set.add(cb as (value: never) => void);
    return () => set.delete(cb as (value: never) => void);
  }

  setIslandSize(width: number, height: number, shape?: ShapeBox): void {
    this.calls.push(["setIslandSize", width, height, shape]);
  }
  hideIsland(): void {
    this.calls.push(["hideIsland"]);
  }
  openWindow(): void {
    this.calls.push(["openWindow"]);
  }
  closeWindow(): void {
    this.calls.push(["closeWindow"]);
  }
  setStyle(style: ShellStyle): void {
    this.calls.push(["setStyle", style]);
  }
  setTray(tray: TrayState): void {
    this.calls.push(["setTray", tray]);
  }
  override openExternal(url: string): void {
    this.calls.push(["openExternal", url]);
    super.openExternal(url);
  }
  override attention(): void {
    this.calls.push(["attention"]);
    super.attention();
  }
  onStyle(cb: (style: ShellStyle) => void): Unsubscribe {
    return this.listen("style", cb);
  }
  onOpen(cb: () => void): Unsubscribe {
    return this.listen("open", cb);
  }
  onAway(cb: () => void): Unsubscribe {
    return this.listen("away", cb);
  }
  onVisibility(cb: (visible: boolean) => void): Unsubscribe {
    return this.listen("visibility", cb);
  }
  onFront(cb: (front: boolean) => void): Unsubscribe {
    return this.listen("front", cb);
  }
}
