// The homeserver's whole in-memory state, wired together once per server.
import { AccountData } from "./accountData";
import { Accounts } from "./accounts";
import { CrossSigning } from "./crossSigning";
import { DeviceLists } from "./deviceLists";
import { Keys } from "./keys";
import { Media } from "./media";
import { RoomOps } from "./roomOps";
import { Rooms } from "./rooms";
import { Stream } from "./stream";
import { ToDevice } from "./toDevice";
import { InteractiveAuth } from "./uia";
import { AttemptLimit, type AttemptRule } from "@ambrel/protocol";

/** Wrong registration tokens and failed logins allowed to one address in a window. */
export const GUESS_ATTEMPTS: AttemptRule = { max: 20, windowMs: 5 * 60_000 };

export interface ServiceSettings {
  /** The clock of what expires; tests move it. */
  now?: () => number;
  /** What one account may keep uploaded. */
  mediaQuotaBytes?: number;
}

export interface Services {
  serverName: string;
  /** The shared secret that registration asks for; registration is closed without one. */
  registrationToken?: string;
  stream: Stream;
  deviceLists: DeviceLists;
  accounts: Accounts;
  accountData: AccountData;
  rooms: Rooms;
  roomOps: RoomOps;
  keys: Keys;
  crossSigning: CrossSigning;
  toDevice: ToDevice;
  media: Media;
  uia: InteractiveAuth;
  /** Wrong registration tokens and failed logins, per client address. */
  guesses: AttemptLimit;
}

export function createServices(
  serverName: string,
  registrationToken: string | undefined,
  settings: ServiceSettings = {},
): Services {
  const now = settings.now ?? Date.now;
  const stream = new Stream();
  const deviceLists = new DeviceLists(stream);
  const accounts = new Accounts(serverName, deviceLists);
  const accountData = new AccountData(stream);
  const rooms = new Rooms(serverName, stream);
  return {
    serverName,
    registrationToken,
    stream,
    deviceLists,
    accounts,
    accountData,
    rooms,
    roomOps: new RoomOps(rooms, accounts, accountData, stream),
    keys: new Keys(accounts, deviceLists),
    crossSigning: new CrossSigning(accounts, deviceLists),
    toDevice: new ToDevice(accounts, stream),
    media: new Media(serverName, settings.mediaQuotaBytes),
    uia: new InteractiveAuth(now),
    guesses: new AttemptLimit(GUESS_ATTEMPTS, now),
  };
}
