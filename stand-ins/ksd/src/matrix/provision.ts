// Each person's Matrix account, per-device credentials and the direct room of every friendship,
// made through the standard client-server API so any homeserver will do.

import { createHmac } from "node:crypto";
import type { MatrixCredentials } from "@ambrel/protocol";
import type { Account, Device } from "../model/accounts";
import { HttpError } from "../http/errors";
import { base64url, randomBytes } from "../secrets";
import { MatrixClient, MatrixError } from "./client";

export interface MatrixOptions {
  /** Where this server reaches the homeserver. */
  homeserverUrl: string;
  /** The homeserver's base URL as clients should use it (usually the same). */
  publicUrl: string;
  registrationToken: string;
}

/**
 * The device that acts for a person who has no signed-in device right now, logged out at once. Its
 * lower-case id can never be a client's device id (those are capitals and digits).
 */
const SERVER_DEVICE = "ksd-provisioning";

/** The failure a client sees; the homeserver's own answer goes only to the server's log. */
function unavailable(err: unknown): HttpError {
  process.stderr.write(`ksd: homeserver call failed: ${err instanceof Error ? err.message : String(err)}\n`);
  return new HttpError(502, "matrix_unavailable", "Chat isn't available right now. Try again.");
}

export class MatrixProvisioner {
  private readonly client: MatrixClient;
  /** Derives each account's Matrix password; kept in the server's own database, never handed out. */
  private secret = randomBytes(32);

  constructor(private readonly options: MatrixOptions) {
    this.client = new MatrixClient(options.homeserverUrl.replace(/\/+$/, ""));
  }

  save(): string {
    return Buffer.from(this.secret).toString("hex");
  }

  load(doc: unknown): void {
    this.secret = Buffer.from(String(doc), "hex");
  }

  static localpart(userId: string): string {
    return `ks_${userId}`;
  }

  /** Registers the Matrix account of a person about to be made; returns its Matrix user id. */
  async createAccount(userId: string): Promise<string> {
    try {
      return await this.client.register(
        MatrixProvisioner.localpart(userId),
        this.password(userId),
        this.options.registrationToken,
      );
    } catch (err) {
      throw unavailable(err);
    }
  }

  /** Fresh credentials for one device; the Matrix device id is the sign-in's device id. */
  async signIn(account: Account, device: Device): Promise<MatrixCredentials> {
    try {
      const login = await this.client.login(
        MatrixProvisioner.localpart(account.id),
        this.password(account.id),
        device.id,
        device.name,
      );
      device.matrixToken = login.accessToken;
      return {
        homeserver: this.options.publicUrl,
        userId: login.userId,
        accessToken: login.accessToken,
        deviceId: login.deviceId,
      };
    } catch (err) {
      throw unavailable(err);
    }
  }

  /** Logs a device out of the homeserver (its keys go with it); failures are only reported. */
  async signOut(device: Device): Promise<boolean> {
    const token = device.matrixToken;
    device.matrixToken = null;
    if (!token) return false;
    try {
      await this.client.logout(token);
      return true;
    } catch {
      return false;
    }
  }

  /** Makes the encrypted direct room of two people, with both joined. */
  async createRoom(a: Account, b: Account): Promise<string> {
    const roomId = await this.asPerson(a, (token) => this.client.createDirectRoom(token, b.matrixUserId));
    await this.asPerson(b, (token) => this.client.join(token, roomId));
    return roomId;
  }

  /** Adds or removes `target` in the blocker's Matrix ignore list. */
  async setIgnored(blocker: Account, target: Account, ignored: boolean): Promise<boolean> {
    try {
      await this.asPerson(blocker, (token) => this.client.setIgnored(token, blocker.matrixUserId, target.matrixUserId, ignored));
      return true;
    } catch {
      return false;
    }
  }

  async deactivate(account: Account): Promise<boolean> {
    try {
      await this.asPerson(account, (token) =>
        this.client.deactivate(token, MatrixProvisioner.localpart(account.id), this.password(account.id)),
      );
      for (const device of account.devices.values()) device.matrixToken = null;
      return true;
    } catch {
      return false;
    }
  }

  /** Asks the homeserver to push this device's notifications to our gateway; false when it can't. */
  async setPusher(device: Device, pushkey: string, gatewayUrl: string): Promise<boolean> {
    if (!device.matrixToken) return false;
    try {
      await this.client.setPusher(device.matrixToken, pushkey, gatewayUrl, device.name);
      return true;
    } catch {
      return false;
    }
  }

  private password(userId: string): string {
    return createHmac("sha256", this.secret).update(userId).digest("base64url");
  }

  /**
   * Runs a call with one of the person's device tokens; when there is none (or it no longer works),
   * with a short-lived login of the server's own device, logged out afterwards.
   */
  private async asPerson<T>(account: Account, run: (token: string) => Promise<T>): Promise<T> {
    for (const device of account.devices.values()) {
      if (!device.matrixToken) continue;
      try {
        return await run(device.matrixToken);
      } catch (err) {
        if (!(err instanceof MatrixError && err.errcode === "M_UNKNOWN_TOKEN")) throw err;
        device.matrixToken = null;
      }
    }
    const login = await this.client.login(
      MatrixProvisioner.localpart(account.id),
      this.password(account.id),
      SERVER_DEVICE,
      "Ambrel server",
    );
    try {
      return await run(login.accessToken);
    } finally {
      await this.client.logout(login.accessToken).catch(() => undefined);
    }
  }
}

export const newPushKey = () => base64url(randomBytes(24));
