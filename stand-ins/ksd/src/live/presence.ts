// Each person's live state across their devices: presence with a grace before "offline", the merged
// status friends see, the summed score, and the frames that tell everyone who should know.

import type { Buckets, Status } from "@ambrel/protocol";
import type { Account, Accounts, Device } from "../model/accounts";
import type { Graph } from "../friends/graph";
import type { Hub } from "./hub";
import { OFFLINE, applyScore, capAway, dayWindow, mergeStatus, sameActivity, statusFields, sumBuckets } from "./merge";

export interface PresenceOptions {
  /** How long a device that went away still counts as there (a quick restart never shows offline). */
  graceMs: number;
  now: () => number;
}

export class Presence {
  /** What friends were last told of each person, and what the person's own sockets were told. */
  private readonly toldFriends = new Map<string, Status>();
  private readonly toldSelf = new Map<string, Status>();
  private readonly graceTimers = new Map<Device, NodeJS.Timeout>();

  constructor(
    private readonly accounts: Accounts,
    private readonly graph: Graph,
    private readonly hub: Hub,
    private readonly options: PresenceOptions,
  ) {}

  /** The person's status as their own devices see it: merged, Away applied, Invisible not. */
  selfStatus(account: Account): Status {
    const statuses: Status[] = [];
    for (const device of account.devices.values()) if (device.present && device.status) statuses.push(device.status);
    return capAway(mergeStatus(statuses), account.away);
  }

  /** What friends see: offline while Invisible. */
  publicStatus(account: Account): Status {
    return account.invisible ? OFFLINE : this.selfStatus(account);
  }

  /** The merged 24-hour buckets. */
  buckets(account: Account): Buckets {
    const { from, to } = dayWindow(this.options.now());
    return sumBuckets(
      [...account.devices.values()].map((d) => d.buckets),
      from,
      to,
    );
  }

  /** One device's own 24-hour buckets. */
  deviceBuckets(device: Device): Buckets {
    const { from, to } = dayWindow(this.options.now());
    return sumBuckets([device.buckets], from, to);
  }

  /** A socket of the device opened. */
  connected(account: Account, device: Device): void {
    device.sockets++;
    const timer = this.graceTimers.get(device);
    if (timer) clearTimeout(timer);
    this.graceTimers.delete(device);
    device.present = true;
    this.announce(account);
  }

  /** A socket of the device closed; the last one starts the grace. */
  disconnected(account: Account, device: Device): void {
    device.sockets = Math.max(0, device.sockets - 1);
    if (device.sockets > 0 || this.graceTimers.has(device)) return;
    const timer = setTimeout(() => {
      this.graceTimers.delete(device);
      if (device.sockets > 0) return;
      device.present = false;
      device.status = null;
      if (this.accounts.get(account.id) === account) this.announce(account);
    }, this.options.graceMs);
    timer.unref();
    this.graceTimers.set(device, timer);
  }

  /** The device signed out: gone for its friends at once, without the grace that a restart gets. */
  signedOut(account: Account, device: Device): void {
    clearTimeout(this.graceTimers.get(device));
    this.graceTimers.delete(device);
    device.present = false;
    device.status = null;
    this.announce(account);
  }

  reportStatus(account: Account, device: Device, status: Status): void {
    device.status = statusFields(status);
    this.announce(account);
  }

  /** Applies a device's score frame and tells the person's sockets and friends what changed. */
  reportScore(account: Account, device: Device, pairs: Buckets, full: boolean): void {
    if (pairs.length === 0) return;
    const changed = applyScore(device.buckets, pairs, full, this.options.now());
    if (changed.length === 0) return;
    this.hub.toUser(account.id, { t: "dv", dev: device.id, b: changed });
    const merged: Buckets = changed.map(([bucket]) => [bucket, this.bucketTotal(account, bucket)]);
    this.hub.toUser(account.id, { t: "sc", id: account.id, b: merged });
    this.hub.toUsers(this.graph.friendsOf(account.id), { t: "sc", id: account.id, b: merged });
  }

  /**
   * Tells friends and the person's own sockets about a change of status: "st" when the state or what
   * they use changed, "rt" (to sockets that want it) when only the rate did.
   */
  announce(account: Account): void {
    this.tell(this.toldFriends, account.id, this.publicStatus(account), this.graph.friendsOf(account.id));
    this.tell(this.toldSelf, account.id, this.selfStatus(account), [account.id]);
  }

  forget(account: Account): void {
    this.toldFriends.delete(account.id);
    this.toldSelf.delete(account.id);
    for (const device of account.devices.values()) {
      const timer = this.graceTimers.get(device);
      if (timer) clearTimeout(timer);
      this.graceTimers.delete(device);
    }
  }

  stop(): void {
    for (const timer of this.graceTimers.values()) clearTimeout(timer);
    this.graceTimers.clear();
  }

  private tell(told: Map<string, Status>, id: string, now: Status, to: string[]): void {
    const before = told.get(id) ?? OFFLINE;
    told.set(id, now);
    if (!sameActivity(before, now)) {
      this.hub.toUsers(to, { t: "st", id, ...now });
    } else if (before.outPerMin !== now.outPerMin) {
      this.hub.toUsers(to, { t: "rt", id, outPerMin: now.outPerMin }, { fullOnly: true });
    }
  }

  private bucketTotal(account: Account, bucket: number): number {
    let sum = 0;
    for (const device of account.devices.values()) sum += device.buckets.get(bucket) ?? 0;
    return sum;
  }
}
