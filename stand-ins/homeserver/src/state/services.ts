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
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { openDatabase } from "../store/database";
import { Persistence } from "../store/persistence";
import { restore } from "../store/restore";

/** Wrong registration tokens and failed logins allowed to one address in a window. */
export const GUESS_ATTEMPTS: AttemptRule = { max: 20, windowMs: 5 * 60_000 };

export interface ServiceSettings {
  /** The clock of what expires; tests move it. */
  now?: () => number;
  /** What one account may keep uploaded. */
  mediaQuotaBytes?: number;
  /** The folder of the database and the media files; without one, everything is in memory. */
  dataDir?: string;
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
  /** Where every change is committed. */
  persistence: Persistence;
}

export function createServices(
  serverName: string,
  registrationToken: string | undefined,
  settings: ServiceSettings = {},
): Services {
  const now = settings.now ?? Date.now;
  const { dataDir } = settings;
  if (dataDir) mkdirSync(dataDir, { recursive: true });
  const stream = new Stream();
  const persistence = new Persistence(
    openDatabase(dataDir && join(dataDir, "homeserver.sqlite")),
    dataDir && join(dataDir, "media"),
    () => ({ pos: stream.pos, toDevicePos: stream.toDevicePos }),
  );
  stream.onAdvance = () => persistence.advanced();
  const deviceLists = new DeviceLists(stream, persistence);
  const accounts = new Accounts(serverName, deviceLists, persistence);
  const accountData = new AccountData(stream, persistence);
  const rooms = new Rooms(serverName, stream, persistence);
  const services: Services = {
    serverName,
    registrationToken,
    stream,
    deviceLists,
    accounts,
    accountData,
    rooms,
    roomOps: new RoomOps(rooms, accounts, accountData, stream),
    keys: new Keys(accounts, deviceLists, persistence),
    crossSigning: new CrossSigning(accounts, deviceLists, persistence),
    toDevice: new ToDevice(accounts, stream, persistence),
    media: new Media(serverName, persistence, settings.mediaQuotaBytes),
    uia: new InteractiveAuth(now),
    guesses: new AttemptLimit(GUESS_ATTEMPTS, now),
    persistence,
  };
  restore(services, persistence);
  return services;
}
