// Users, their devices and access tokens, with password checks and the per-device key and message stores.
import { randomBytes, scrypt, timingSafeEqual } from "node:crypto";
import { promisify } from "node:util";
import type { Json } from "../http/validate";
import type { DeviceLists } from "./deviceLists";
import { hashToken, newAccessToken, newDeviceId } from "./ids";
import { BackupStore } from "./backup";
import type { Persistence } from "../store/persistence";

const scryptAsync = promisify(scrypt) as (password: string, salt: Buffer, length: number) => Promise<Buffer>;

/** The signed-in device behind one access token. */
export interface Session {
  userId: string;
  deviceId: string;
  tokenHash: string;
}

export interface StoredContent {
  content: Json;
  pos: number;
}

export interface Device {
  userId: string;
  deviceId: string;
  displayName?: string;
  tokenHash?: string;
  /** The device's signed identity keys, with signatures added later merged in. */
  keys?: Json;
  /** Unclaimed one-time keys by "algorithm:key id", oldest first. */
  oneTimeKeys: Map<string, unknown>;
  /** The fallback key of each algorithm, and whether it has been claimed since it was uploaded. */
  fallbackKeys: Map<string, { keyId: string; key: unknown; used: boolean }>;
  /** To-device messages not yet acknowledged by a later sync. */
  inbox: { id: number; event: Json }[];
  /** Responses of requests made under a transaction id, by endpoint and id. */
  transactions: Map<string, unknown>;
}

export interface User {
  userId: string;
  localpart: string;
  passwordSalt: Buffer;
  passwordHash: Buffer;
  devices: Map<string, Device>;
  filters: Map<string, Json>;
  accountData: Map<string, StoredContent>;
  roomAccountData: Map<string, Map<string, StoredContent>>;
  /** Cross-signing keys by usage ("master", "self_signing", "user_signing"). */
  crossSigning: Map<string, Json>;
  /** Signatures of this user's master key made by other users' user-signing keys, by signer. */
  masterSignaturesBy: Map<string, Record<string, string>>;
  backup: BackupStore;
  /** Set once the account is deactivated: it keeps its name but can never sign in again. */
  deactivated?: boolean;
}

export class Accounts {
  readonly users = new Map<string, User>();
  private readonly tokens = new Map<string, { userId: string; deviceId: string }>();

  constructor(
    readonly serverName: string,
    private readonly deviceLists: DeviceLists,
    private readonly persistence: Persistence,
  ) {}

  /** Takes back a stored user and its devices, as they were. */
  restore(user: User, devices: Device[]): void {
    this.users.set(user.userId, user);
    for (const device of devices) {
      user.devices.set(device.deviceId, device);
      if (device.tokenHash) this.tokens.set(device.tokenHash, { userId: user.userId, deviceId: device.deviceId });
    }
  }

  userIdFor(localpart: string): string {
    return `@${localpart}:${this.serverName}`;
  }

  async createUser(localpart: string, password: string): Promise<User> {
    const userId = this.userIdFor(localpart);
    const passwordSalt = randomBytes(16);
    const passwordHash = await scryptAsync(password, passwordSalt, 32);
    const user: User = {
      userId,
      localpart,
      passwordSalt,
      passwordHash,
      devices: new Map(),
      filters: new Map(),
      accountData: new Map(),
      roomAccountData: new Map(),
      crossSigning: new Map(),
      masterSignaturesBy: new Map(),
      backup: new BackupStore(),
    };
    this.users.set(userId, user);
    this.persistence.user(user);
    return user;
  }

  async checkPassword(user: User, password: string): Promise<boolean> {
    const hash = await scryptAsync(password, user.passwordSalt, 32);
    return timingSafeEqual(hash, user.passwordHash);
  }

  /**
   * Signs a device in and returns its new access token. An existing device keeps its keys and
   * messages; whatever token it had before stops working.
   */
  signIn(user: User, deviceId: string | undefined, displayName: string | undefined): { deviceId: string; accessToken: string } {
    const id = deviceId ?? this.freeDeviceId(user);
    let device = user.devices.get(id);
    const isNew = !device;
    if (!device) {
      device = {
        userId: user.userId,
        deviceId: id,
        displayName,
        oneTimeKeys: new Map(),
        fallbackKeys: new Map(),
        inbox: [],
        transactions: new Map(),
      };
      user.devices.set(id, device);
    } else if (displayName !== undefined) {
      device.displayName = displayName;
    }
    if (device.tokenHash) this.tokens.delete(device.tokenHash);
    const accessToken = newAccessToken();
    device.tokenHash = hashToken(accessToken);
    this.tokens.set(device.tokenHash, { userId: user.userId, deviceId: id });
    this.persistence.device(device);
    if (isNew) this.deviceLists.changed(user.userId);
    return { deviceId: id, accessToken };
  }

  /** The session of a token, or undefined when the token is unknown or revoked. */
  session(accessToken: string): Session | undefined {
    const tokenHash = hashToken(accessToken);
    const owner = this.tokens.get(tokenHash);
    return owner && { ...owner, tokenHash };
  }

  isValid(session: Session): boolean {
    return this.tokens.has(session.tokenHash);
  }

  user(session: Session): User {
    const user = this.users.get(session.userId);
    if (!user) throw new Error(`session of unknown user ${session.userId}`);
    return user;
  }

  device(session: Session): Device {
    const device = this.user(session).devices.get(session.deviceId);
    if (!device) throw new Error(`session of unknown device ${session.deviceId}`);
    return device;
  }

  /** Revokes a token without removing its device. Returns whether the token was known. */
  revokeToken(accessToken: string): boolean {
    const tokenHash = hashToken(accessToken);
    const owner = this.tokens.get(tokenHash);
    if (!owner) return false;
    this.tokens.delete(tokenHash);
    const device = this.users.get(owner.userId)?.devices.get(owner.deviceId);
    if (device?.tokenHash === tokenHash) {
      device.tokenHash = undefined;
      this.persistence.device(device);
    }
    return true;
  }

  /** Deletes a device with its token, keys and pending messages. */
  removeDevice(userId: string, deviceId: string): void {
    const user = this.users.get(userId);
    const device = user?.devices.get(deviceId);
    if (!user || !device) return;
    if (device.tokenHash) this.tokens.delete(device.tokenHash);
    user.devices.delete(deviceId);
    this.persistence.deviceRemoved(device);
    this.deviceLists.changed(userId);
  }

  /** Ends every session of the account and refuses it from now on. */
  deactivate(user: User): void {
    for (const deviceId of [...user.devices.keys()]) this.removeDevice(user.userId, deviceId);
    user.deactivated = true;
    this.persistence.user(user);
  }

  private freeDeviceId(user: User): string {
    for (;;) {
      const id = newDeviceId();
      if (!user.devices.has(id)) return id;
    }
  }
}
