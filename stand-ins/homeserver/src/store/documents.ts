// Stored documents of users, devices and backups: each Map becomes a list of entries, each Buffer
// base64, so that nothing a client wrote can be mistaken for our own markers.
import type { Json } from "../http/validate";
import type { Device, StoredContent, User } from "../state/accounts";
import { BackupStore, type BackupVersion } from "../state/backup";

type Entries<V> = [string, V][];
const entries = <V>(map: Map<string, V>): Entries<V> => [...map];

interface UserDoc {
  userId: string;
  localpart: string;
  passwordSalt: string;
  passwordHash: string;
  filters: Entries<Json>;
  accountData: Entries<StoredContent>;
  roomAccountData: Entries<Entries<StoredContent>>;
  crossSigning: Entries<Json>;
  masterSignaturesBy: Entries<Record<string, string>>;
  deactivated?: boolean;
}

/** A user without devices and backup, which are stored apart. */
export function userDoc(user: User): string {
  const doc: UserDoc = {
    userId: user.userId,
    localpart: user.localpart,
    passwordSalt: user.passwordSalt.toString("base64"),
    passwordHash: user.passwordHash.toString("base64"),
    filters: entries(user.filters),
    accountData: entries(user.accountData),
    roomAccountData: [...user.roomAccountData].map(([roomId, data]) => [roomId, entries(data)]),
    crossSigning: entries(user.crossSigning),
    masterSignaturesBy: entries(user.masterSignaturesBy),
  };
  if (user.deactivated) doc.deactivated = true;
  return JSON.stringify(doc);
}

export function userFrom(text: string, backup: BackupStore): User {
  const doc = JSON.parse(text) as UserDoc;
  const user: User = {
    userId: doc.userId,
    localpart: doc.localpart,
    passwordSalt: Buffer.from(doc.passwordSalt, "base64"),
    passwordHash: Buffer.from(doc.passwordHash, "base64"),
    devices: new Map(),
    filters: new Map(doc.filters),
    accountData: new Map(doc.accountData),
    roomAccountData: new Map(doc.roomAccountData.map(([roomId, data]) => [roomId, new Map(data)])),
    crossSigning: new Map(doc.crossSigning),
    masterSignaturesBy: new Map(doc.masterSignaturesBy),
    backup,
  };
  if (doc.deactivated) user.deactivated = true;
  return user;
}

interface DeviceDoc extends Omit<Device, "oneTimeKeys" | "fallbackKeys" | "transactions"> {
  oneTimeKeys: Entries<unknown>;
  fallbackKeys: Entries<{ keyId: string; key: unknown; used: boolean }>;
  transactions: Entries<unknown>;
}

export function deviceDoc(device: Device): string {
  const doc: DeviceDoc = {
    ...device,
    oneTimeKeys: entries(device.oneTimeKeys),
    fallbackKeys: entries(device.fallbackKeys),
    transactions: entries(device.transactions),
  };
  return JSON.stringify(doc);
}

export function deviceFrom(text: string): Device {
  const doc = JSON.parse(text) as DeviceDoc;
  return {
    ...doc,
    oneTimeKeys: new Map(doc.oneTimeKeys),
    fallbackKeys: new Map(doc.fallbackKeys),
    transactions: new Map(doc.transactions),
  };
}

interface BackupDoc {
  lastVersion: number;
  versions: (Omit<BackupVersion, "rooms"> & { rooms: Entries<Entries<Json>> })[];
}

export function backupDoc(backup: BackupStore): string {
  const { lastVersion, versions } = backup.contents();
  const doc: BackupDoc = {
    lastVersion,
    versions: versions.map((v) => ({ ...v, rooms: [...v.rooms].map(([roomId, sessions]) => [roomId, entries(sessions)]) })),
  };
  return JSON.stringify(doc);
}

export function backupFrom(text: string): BackupStore {
  const doc = JSON.parse(text) as BackupDoc;
  const versions = doc.versions.map((v) => ({
    ...v,
    rooms: new Map(v.rooms.map(([roomId, sessions]) => [roomId, new Map(sessions)])),
  }));
  return BackupStore.from(doc.lastVersion, versions);
}
