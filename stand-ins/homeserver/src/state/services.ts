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
}

export function createServices(serverName: string, registrationToken: string | undefined): Services {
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
    media: new Media(serverName),
    uia: new InteractiveAuth(),
  };
}
