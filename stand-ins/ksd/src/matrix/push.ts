// The push gateway the homeserver notifies: each device registers a pusher with a secret pushkey at
// sign-in, and a notification for it becomes a "poke" on that device's live sockets.

import type { Account, Device } from "../model/accounts";
import type { Hub } from "../live/hub";
import type { Router } from "../http/router";
import { badRequest } from "../http/errors";
import { SecretTable } from "../secrets";
import type { MatrixProvisioner } from "./provision";

export const NOTIFY_PATH = "/_matrix/push/v1/notify";

interface Pusher {
  userId: string;
  deviceId: string;
}

export class PushGateway {
  private readonly pushers = new SecretTable<Pusher>();

  constructor(
    private readonly matrix: MatrixProvisioner,
    private readonly hub: Hub,
    private readonly publicUrl: () => string,
  ) {}

  save(): unknown {
    return this.pushers.save();
  }

  load(doc: unknown): void {
    this.pushers.load(doc as Parameters<SecretTable<Pusher>["load"]>[0]);
  }

  /** Asks the homeserver to notify us for this device; a homeserver without pushers is fine. */
  async register(account: Account, device: Device): Promise<void> {
    this.forgetDevice(account.id, device.id);
    const { token } = this.pushers.issue({ userId: account.id, deviceId: device.id });
    if (!(await this.matrix.setPusher(device, token, this.publicUrl() + NOTIFY_PATH))) this.forgetDevice(account.id, device.id);
  }

  forgetDevice(userId: string, deviceId: string): void {
    this.pushers.deleteWhere((p) => p.userId === userId && p.deviceId === deviceId);
  }

  forgetAccount(userId: string): void {
    this.pushers.deleteWhere((p) => p.userId === userId);
  }

  routes(router: Router): void {
    router.add("POST", NOTIFY_PATH, (req) => {
      const notification = (req.body as { notification?: unknown } | undefined)?.notification;
      if (typeof notification !== "object" || notification === null) {
        throw badRequest("bad_notification", "A push carries a notification object.");
      }
      const { room_id: roomId, devices } = notification as { room_id?: unknown; devices?: unknown };
      if (!Array.isArray(devices)) throw badRequest("bad_notification", "A notification lists its devices.");
      const rejected: string[] = [];
      for (const entry of devices.slice(0, 100)) {
        const pushkey = (entry as { pushkey?: unknown } | null)?.pushkey;
        const pusher = typeof pushkey === "string" ? this.pushers.find(pushkey)?.value : undefined;
        if (!pusher) {
          if (typeof pushkey === "string") rejected.push(pushkey);
          continue;
        }
        if (typeof roomId === "string" && roomId.length <= 255) {
          this.hub.toUser(pusher.userId, { t: "poke", roomIds: [roomId] }, { onlyDevice: pusher.deviceId });
        }
      }
      return { json: { rejected } };
    });
  }
}
