// A live channel stand-in for the store: records what the store sends and lets a test play the server.

import type { Delivered, HelloMsg, ServerMsg } from "@ambrel/protocol";
import type { Interest, LiveState, ReportMsg } from "../live";
import type { TabPresence } from "../presence";
import type { LiveLike } from "../store";

export class FakeLive implements LiveLike {
  onMessage: (frame: ServerMsg) => void = () => {};
  onState: (state: LiveState) => void = () => {};
  connected = false;
  starts = 0;
  stops = 0;
  kicks = 0;
  readonly interest: Interest[] = [];
  readonly reports: ReportMsg[] = [];
  readonly presences: TabPresence[] = [];
  readonly deliveredSent: Delivered[][] = [];

  constructor(readonly reporter: boolean) {}

  start(): void {
    this.starts++;
    this.onState({ kind: "connecting" });
  }

  stop(): void {
    this.stops++;
    this.connected = false;
    this.onState({ kind: "idle" });
  }

  kick(): void {
    this.kicks++;
  }

  setInterest(level: Interest): void {
    this.interest.push(level);
  }

  report(frame: ReportMsg): void {
    if (!this.reporter) throw new Error("a viewer channel never reports");
    if (this.connected) this.reports.push(frame);
  }

  presence(state: TabPresence): void {
    if (this.reporter) throw new Error("a reporter channel never sends a presence");
    if (this.connected) this.presences.push(state);
  }

  delivered(points: Delivered[]): void {
    this.deliveredSent.push(points);
  }

  /** The server says hello: the channel is connected, then the frame arrives. */
  hello(frame: Partial<HelloMsg> = {}): void {
    this.connected = true;
    this.onState({ kind: "connected" });
    this.onMessage({ t: "hello", you: "me-id", friends: [], serverTime: 0, ...frame });
  }

  receive(frame: ServerMsg): void {
    this.onMessage(frame);
  }

  /** The connection is lost; the channel waits to reconnect. */
  drop(): void {
    this.connected = false;
    this.onState({ kind: "waiting", retryInMs: 2_000 });
  }
}
