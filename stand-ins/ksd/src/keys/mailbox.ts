// The key hand-off mailbox: a device asks the user's other devices for the recovery key, one of them
// leaves it sealed to the asker's one-off key (or declines), and every device hears how it ended.

import type { KeyRequest, OwnKeyRequest } from "@ambrel/protocol";
import type { Account, Device } from "../model/accounts";
import type { Hub } from "../live/hub";
import { badRequest, notFound } from "../http/errors";
import { randomBase32 } from "../secrets";

interface Ask extends KeyRequest {
  status: OwnKeyRequest["status"];
  from?: string;
  sealed?: string;
}

const gone = () => notFound("key_request_gone", "That device isn't asking any more.");

export class KeyMailbox {
  /** User → (asking device → its one ask). */
  private readonly asks = new Map<string, Map<string, Ask>>();

  constructor(
    private readonly hub: Hub,
    private readonly now: () => number,
  ) {}

  /** Posts this device's ask; asking again with the same key while it waits is the same ask. */
  ask(account: Account, device: Device, pub: string): KeyRequest {
    const mine = this.asksOf(account.id);
    const previous = mine.get(device.id);
    if (previous && previous.pub === pub && previous.status === "waiting") return requestOf(previous);
    if (previous?.status === "waiting") this.ended(account.id, previous, "gone");
    const ask: Ask = {
      id: `k${randomBase32(12)}`,
      deviceId: device.id,
      deviceName: device.name,
      pub,
      at: this.now(),
      status: "waiting",
    };
    mine.set(device.id, ask);
    this.hub.toUser(account.id, { t: "keyreq", req: requestOf(ask) }, { exceptDevice: device.id });
    return requestOf(ask);
  }

  own(account: Account, device: Device): OwnKeyRequest | null {
    const ask = this.asks.get(account.id)?.get(device.id);
    if (!ask) return null;
    const own: OwnKeyRequest = { id: ask.id, pub: ask.pub, status: ask.status };
    if (ask.from !== undefined) own.from = ask.from;
    if (ask.sealed !== undefined) own.sealed = ask.sealed;
    return own;
  }

  /** The device is done asking: the ask and any sealed key are deleted. */
  withdraw(account: Account, device: Device): void {
    const mine = this.asks.get(account.id);
    const ask = mine?.get(device.id);
    if (!ask) return;
    mine!.delete(device.id);
    if (ask.status === "waiting") this.ended(account.id, ask, "gone");
  }

  /** The other devices' asks still waiting for an answer. */
  waiting(account: Account, device: Device): KeyRequest[] {
    return [...this.asksOf(account.id).values()]
      .filter((a) => a.status === "waiting" && a.deviceId !== device.id)
      .sort((a, b) => b.at - a.at)
      .map(requestOf);
  }

  send(account: Account, device: Device, id: string, from: string, sealed: string): void {
    const ask = this.answerable(account, device, id);
    ask.status = "sent";
    ask.from = from;
    ask.sealed = sealed;
    this.ended(account.id, ask, "sent");
  }

  decline(account: Account, device: Device, id: string): void {
    const ask = this.answerable(account, device, id);
    ask.status = "declined";
    this.ended(account.id, ask, "declined");
  }

  forget(userId: string): void {
    this.asks.delete(userId);
  }

  /** A waiting ask of another of the user's devices. */
  private answerable(account: Account, device: Device, id: string): Ask {
    const ask = [...this.asksOf(account.id).values()].find((a) => a.id === id);
    if (!ask || ask.status !== "waiting") throw gone();
    if (ask.deviceId === device.id) throw badRequest("own_key_request", "A device can't answer its own ask.");
    return ask;
  }

  private ended(userId: string, ask: Ask, outcome: "sent" | "declined" | "gone"): void {
    this.hub.toUser(userId, { t: "keyreq-", id: ask.id, deviceId: ask.deviceId, outcome });
  }

  private asksOf(userId: string): Map<string, Ask> {
    let mine = this.asks.get(userId);
    if (!mine) this.asks.set(userId, (mine = new Map()));
    return mine;
  }
}

function requestOf(a: Ask): KeyRequest {
  return { id: a.id, deviceId: a.deviceId, deviceName: a.deviceName, pub: a.pub, at: a.at };
}
