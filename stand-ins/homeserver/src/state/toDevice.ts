// Send-to-device messages: queued per device until a later sync acknowledges them.
import { badJson } from "../http/errors";
import { isObject, type Json } from "../http/validate";
import type { Accounts, Device, Session } from "./accounts";
import type { Stream } from "./stream";
import type { Persistence } from "../store/persistence";

/** At most this many to-device messages go out in one sync response. */
export const TO_DEVICE_BATCH = 100;

export class ToDevice {
  constructor(
    private readonly accounts: Accounts,
    private readonly stream: Stream,
    private readonly persistence: Persistence,
  ) {}

  send(session: Session, type: string, txnId: string, body: Json): void {
    const device = this.accounts.device(session);
    const key = `sendToDevice\u0000${type}\u0000${txnId}`;
    if (device.transactions.has(key)) return;
    if (!isObject(body.messages)) throw badJson("'messages' must be an object");
    const deliveries: [Device, Json][] = [];
    for (const [userId, devices] of Object.entries(body.messages)) {
      if (!isObject(devices)) throw badJson(`The messages for ${userId} must be an object`);
      const user = this.accounts.users.get(userId);
      if (!user) continue;
      for (const [deviceId, content] of Object.entries(devices)) {
        if (!isObject(content)) throw badJson("Each to-device message must be an object");
        const targets = deviceId === "*" ? [...user.devices.values()] : [user.devices.get(deviceId)];
        for (const target of targets) if (target) deliveries.push([target, content]);
      }
    }
    for (const [target, content] of deliveries) {
      target.inbox.push({ id: this.stream.nextToDevice(), event: { type, sender: session.userId, content } });
      this.persistence.device(target);
    }
    device.transactions.set(key, true);
    this.persistence.device(device);
    if (deliveries.length > 0) this.stream.notify();
  }

  /** Drops the messages a sync with this token has acknowledged. */
  acknowledge(device: Device, upTo: number): void {
    const keep = device.inbox.findIndex((m) => m.id > upTo);
    const gone = keep === -1 ? device.inbox.length : keep;
    if (gone === 0) return;
    device.inbox.splice(0, gone);
    this.persistence.device(device);
  }
}
