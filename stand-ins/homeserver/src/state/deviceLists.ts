// The log of whose devices or cross-signing keys changed, read by sync for device_lists.changed.
import type { Stream } from "./stream";
import type { Persistence } from "../store/persistence";

export class DeviceLists {
  private readonly log: { pos: number; userId: string }[] = [];

  constructor(
    private readonly stream: Stream,
    private readonly persistence: Persistence,
  ) {}

  /** Takes back the stored changes, oldest first. */
  restore(log: { pos: number; userId: string }[]): void {
    this.log.push(...log);
  }

  /** Records that userId's devices, device keys or cross-signing keys changed, and wakes syncs. */
  changed(userId: string): void {
    const change = { pos: this.stream.next(), userId };
    this.log.push(change);
    this.persistence.deviceListChange(change.pos, userId);
    this.stream.notify();
  }

  /** Users with a change after `since`, up to and including `upTo`. */
  changedBetween(since: number, upTo: number): Set<string> {
    const users = new Set<string>();
    for (let i = this.log.length - 1; i >= 0 && this.log[i]!.pos > since; i--) {
      if (this.log[i]!.pos <= upTo) users.add(this.log[i]!.userId);
    }
    return users;
  }
}
