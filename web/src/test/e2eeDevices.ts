// A person's devices, each a chat service with its own browser storage, against the homeserver stand-in,
// with what each reported of its encryption state.
import type { Homeserver } from "@ambrel/homeserver";
import type { ChatOptions } from "../chat/service";
import { ChatService } from "../chat/service";
import { RecoveryKeyStore } from "../cryptoStore";
import type { E2eeState } from "../e2ee";
import { memoryKV } from "../session";
import { api, type Credentials, eventually } from "./chatPeople";
import { RecordedChat } from "./recordedChat";

export class RecordedE2ee extends RecordedChat {
  readonly e2ees: E2eeState[] = [];

  e2ee = (state: E2eeState): void => {
    this.e2ees.push(state);
  };
}

export interface Device {
  account: Credentials;
  chat: ChatService;
  seen: RecordedE2ee;
  /** This device's browser storage for recovery keys. */
  keys: RecoveryKeyStore;
}

/** Starts a device watching the rooms and waits for its first lists; `keys` stands for the browser's storage. */
export async function startDevice(
  hs: Homeserver,
  account: Credentials,
  rooms: string[],
  options: ChatOptions & { keys?: RecoveryKeyStore } = {},
): Promise<Device> {
  const keys = options.keys ?? new RecoveryKeyStore(memoryKV());
  const seen = new RecordedE2ee();
  const chat = new ChatService(seen, { ...options, recoveryKeys: keys });
  chat.watch(rooms);
  await chat.start({
    homeserver: hs.url,
    userId: account.userId,
    accessToken: account.accessToken,
    deviceId: account.deviceId,
  });
  await eventually(() => chat.ready && rooms.every((room) => seen.lists.has(room)), `${account.deviceId}'s first lists`);
  return { account, chat, seen, keys };
}

/** The first state the set-up settles on after "checking". */
export function settled(device: Device): Promise<E2eeState> {
  return eventually(
    () => {
      const now = device.seen.e2ees.at(-1);
      return now && now.kind !== "checking" ? now : undefined;
    },
    `${device.account.deviceId}'s encryption state`,
    30_000,
  );
}

/** The recovery key a device has just created. */
export async function newRecoveryKey(device: Device): Promise<string> {
  const state = await settled(device);
  if (state.kind !== "new-key") throw new Error(`expected a new recovery key, got ${JSON.stringify(state)}`);
  return state.recoveryKey;
}

/** Waits until the account's key backup holds keys of the room: devices upload them a few seconds after use. */
export async function backedUp(hs: Homeserver, who: Credentials, roomId: string): Promise<void> {
  await eventually(
    async () => {
      const version = await api(hs, who.accessToken, "GET", "/room_keys/version");
      if (version.status !== 200) return false;
      const keys = await api(hs, who.accessToken, "GET", `/room_keys/keys/${roomId}?version=${version.json.version}`);
      return Object.keys(keys.json.sessions ?? {}).length > 0;
    },
    "room keys in the backup",
    30_000,
  );
}
