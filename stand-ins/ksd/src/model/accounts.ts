// People, their devices and the indexes that find them: the in-memory account table.

import type { Status } from "@ambrel/protocol";
import { randomBase32 } from "../secrets";

export interface Device {
  id: string;
  /** The name the device signed in with; friends' and the user's other devices see it. */
  name: string;
  /** "extension": the browser extension's report-only device. */
  kind: "app" | "extension";
  /** The status this device last reported, or null before its first. */
  status: Status | null;
  /** Bucket number to output tokens, this device's own. */
  buckets: Map<number, number>;
  /** Open live sockets of this device. */
  sockets: number;
  /** Counts for presence: connected, or gone for less than the grace. */
  present: boolean;
  /** The Matrix access token issued at this device's last sign-in, or null. */
  matrixToken: string | null;
}

export interface Account {
  id: string;
  email: string | null;
  /** The development sign-in's handle, lower case. */
  handle: string | null;
  displayName: string;
  statusMessage: string;
  statusEmoji: string;
  away: boolean;
  invisible: boolean;
  quiet: boolean;
  discoverable: boolean;
  onLeaderboard: boolean;
  inviteCode: string;
  matrixUserId: string;
  createdAt: number;
  devices: Map<string, Device>;
}

export interface NewAccount {
  email: string | null;
  handle: string | null;
  displayName: string;
  matrixUserId: string;
  createdAt: number;
}

export class Accounts {
  private readonly byId = new Map<string, Account>();
  private readonly byEmail = new Map<string, Account>();
  private readonly byHandle = new Map<string, Account>();
  private readonly byInvite = new Map<string, Account>();

  /** A fresh id for an account about to be made (its Matrix account is named after it). */
  newId(): string {
    let id: string;
    do id = `u${randomBase32(15)}`;
    while (this.byId.has(id));
    return id;
  }

  create(id: string, init: NewAccount): Account {
    let inviteCode: string;
    do inviteCode = randomBase32(10);
    while (this.byInvite.has(inviteCode));
    const account: Account = {
      id,
      ...init,
      statusMessage: "",
      statusEmoji: "",
      away: false,
      invisible: false,
      quiet: false,
      discoverable: true,
      onLeaderboard: true,
      inviteCode,
      devices: new Map(),
    };
    this.byId.set(id, account);
    if (account.email) this.byEmail.set(account.email, account);
    if (account.handle) this.byHandle.set(account.handle, account);
    this.byInvite.set(inviteCode, account);
    return account;
  }

  get(id: string): Account | undefined {
    return this.byId.get(id);
  }

  byEmailAddress(email: string): Account | undefined {
    return this.byEmail.get(email);
  }

  byDevHandle(handle: string): Account | undefined {
    return this.byHandle.get(handle);
  }

  byInviteCode(code: string): Account | undefined {
    return this.byInvite.get(code);
  }

  all(): IterableIterator<Account> {
    return this.byId.values();
  }

  remove(account: Account): void {
    this.byId.delete(account.id);
    if (account.email) this.byEmail.delete(account.email);
    if (account.handle) this.byHandle.delete(account.handle);
    this.byInvite.delete(account.inviteCode);
  }

  save(): Account[] {
    return [...this.byId.values()];
  }

  /** Takes back stored accounts; what devices report live (status, sockets) starts afresh. */
  load(accounts: Account[]): void {
    for (const account of accounts) {
      for (const device of account.devices.values()) Object.assign(device, { status: null, sockets: 0, present: false });
      this.byId.set(account.id, account);
      if (account.email) this.byEmail.set(account.email, account);
      if (account.handle) this.byHandle.set(account.handle, account);
      this.byInvite.set(account.inviteCode, account);
    }
  }

  /** The device with this id, made on first use. */
  device(account: Account, id: string, name: string, kind: Device["kind"] = "app"): Device {
    let device = account.devices.get(id);
    if (!device) {
      device = { id, name, kind, status: null, buckets: new Map(), sockets: 0, present: false, matrixToken: null };
      account.devices.set(id, device);
    }
    device.name = name;
    return device;
  }
}
