// People with their own chat services against the homeserver stand-in, and the direct rooms between them.
import type { MatrixCredentials } from "@ambrel/protocol";
import { type Homeserver, startHomeserver } from "@ambrel/homeserver";
import {
  api,
  type Credentials,
  directRoom,
  eventually,
  login,
  register,
  REGISTRATION_TOKEN,
} from "@ambrel/homeserver/src/testing/api";
import { ChatService, type ChatOptions } from "../chat/service";
import { RecordedChat } from "./recordedChat";

export { api, eventually, login, type Credentials };

export interface Person {
  account: Credentials;
  credentials: MatrixCredentials;
  chat: ChatService;
  seen: RecordedChat;
}

export function startTestHomeserver(): Promise<Homeserver> {
  return startHomeserver({ registrationToken: REGISTRATION_TOKEN });
}

export function registerPerson(hs: Homeserver, localpart: string): Promise<Credentials> {
  return register(hs, localpart);
}

/** The direct room the server makes for a friendship: end-to-end encrypted unless `encrypted` is false. */
export async function friendRoom(hs: Homeserver, creator: Credentials, invitee: Credentials, encrypted = true): Promise<string> {
  if (encrypted) return directRoom(hs, creator, invitee);
  const created = await api(hs, creator.accessToken, "POST", "/createRoom", {
    preset: "trusted_private_chat",
    is_direct: true,
    invite: [invitee.userId],
  });
  const roomId = created.json.room_id as string;
  await api(hs, invitee.accessToken, "POST", `/join/${encodeURIComponent(roomId)}`, {});
  return roomId;
}

/** Starts a chat service for the account, watching the rooms, and waits for its first sync. */
export async function startPerson(
  hs: Homeserver,
  account: Credentials,
  rooms: string[],
  options: ChatOptions = {},
): Promise<Person> {
  const seen = new RecordedChat();
  // The chat suites leave the account's encryption set-up out: its traffic would race their timing. A send to
  // a room that never comes gives up sooner than on the page.
  const chat = new ChatService(seen, { setUpEncryption: false, roomWaitMs: 5_000, ...options });
  const credentials = {
    homeserver: hs.url,
    userId: account.userId,
    accessToken: account.accessToken,
    deviceId: account.deviceId,
  };
  chat.watch(rooms);
  await chat.start(credentials);
  await eventually(() => chat.ready && rooms.every((room) => seen.lists.has(room)), `${account.userId}'s first lists`);
  return { account, credentials, chat, seen };
}

/** How many requests of a route the person made (an injected failure answers before sign-in: it counts for nobody). */
export function requestsBy(hs: Homeserver, person: Person, route: string): number {
  return hs.hooks.requests(route).filter((request) => request.userId === person.account.userId).length;
}

/** A homeserver, alice and bob with their chats started, and their direct rooms: encrypted ones, then plain ones. */
export async function startPair(rooms: { encrypted: number; plain?: number }): Promise<{
  hs: Homeserver;
  alice: Person;
  bob: Person;
  rooms: string[];
}> {
  const hs = await startTestHomeserver();
  const a = await registerPerson(hs, "alice");
  const b = await registerPerson(hs, "bob");
  const ids: string[] = [];
  for (let i = 0; i < rooms.encrypted; i++) ids.push(await friendRoom(hs, a, b));
  for (let i = 0; i < (rooms.plain ?? 0); i++) ids.push(await friendRoom(hs, a, b, false));
  const [alice, bob] = await Promise.all([startPerson(hs, a, ids), startPerson(hs, b, ids)]);
  await keysExchanged(hs, a, b);
  return { hs, alice, bob, rooms: ids };
}

/** Waits until each one's device keys are on the homeserver for the other: the first encrypted message needs them. */
export async function keysExchanged(hs: Homeserver, a: Credentials, b: Credentials): Promise<void> {
  const has = async (by: Credentials, of: Credentials) => {
    const res = await api(hs, by.accessToken, "POST", "/keys/query", { device_keys: { [of.userId]: [] } });
    return res.json.device_keys?.[of.userId]?.[of.deviceId] !== undefined;
  };
  await eventually(async () => (await has(a, b)) && (await has(b, a)), "both devices' keys");
}
