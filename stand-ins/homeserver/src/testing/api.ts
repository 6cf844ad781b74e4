// Plain HTTP helpers for tests: register and sign in people and call the client API directly.
import type { Homeserver } from "../server";

export const REGISTRATION_TOKEN = "test-registration-token";

export interface Credentials {
  userId: string;
  deviceId: string;
  accessToken: string;
  password: string;
}

export interface ApiResult {
  status: number;
  json: Record<string, any>;
}

/** One client-API call; `path` may leave out the "/_matrix/client/v3" prefix. */
export async function api(
  hs: Homeserver,
  token: string | undefined,
  method: string,
  path: string,
  body?: unknown,
): Promise<ApiResult> {
  const url = hs.url + (path.startsWith("/_matrix") ? path : `/_matrix/client/v3${path}`);
  const headers: Record<string, string> = {};
  if (token) headers.Authorization = `Bearer ${token}`;
  if (body !== undefined) headers["Content-Type"] = "application/json";
  const res = await fetch(url, {
    method,
    headers,
    body: body === undefined ? undefined : typeof body === "string" ? body : JSON.stringify(body),
  });
  const text = await res.text();
  return { status: res.status, json: text ? JSON.parse(text) : {} };
}

/** Registers someone through the registration-token flow and signs in their first device. */
export async function register(hs: Homeserver, localpart: string, deviceId = "FIRST"): Promise<Credentials> {
  const password = `password of ${localpart}`;
  const res = await api(hs, undefined, "POST", "/register", {
    username: localpart,
    password,
    device_id: deviceId,
    auth: { type: "m.login.registration_token", token: REGISTRATION_TOKEN },
  });
  if (res.status !== 200) throw new Error(`register ${localpart}: ${res.status} ${JSON.stringify(res.json)}`);
  return { userId: res.json.user_id, deviceId: res.json.device_id, accessToken: res.json.access_token, password };
}

/** Signs in another device of a registered person. */
export async function login(hs: Homeserver, who: Credentials, deviceId: string): Promise<Credentials> {
  const res = await api(hs, undefined, "POST", "/login", {
    type: "m.login.password",
    identifier: { type: "m.id.user", user: who.userId },
    password: who.password,
    device_id: deviceId,
  });
  if (res.status !== 200) throw new Error(`login ${who.userId}: ${res.status} ${JSON.stringify(res.json)}`);
  const { device_id: id, access_token: accessToken } = res.json;
  return { userId: who.userId, deviceId: id, accessToken, password: who.password };
}

/** Creates an encrypted direct room from `creator` with `invitee` and joins the invitee, as the server does. */
export async function directRoom(hs: Homeserver, creator: Credentials, invitee: Credentials): Promise<string> {
  const created = await api(hs, creator.accessToken, "POST", "/createRoom", {
    preset: "trusted_private_chat",
    is_direct: true,
    invite: [invitee.userId],
    initial_state: [{ type: "m.room.encryption", state_key: "", content: { algorithm: "m.megolm.v1.aes-sha2" } }],
  });
  if (created.status !== 200) throw new Error(`createRoom: ${JSON.stringify(created.json)}`);
  const roomId = created.json.room_id as string;
  const joined = await api(hs, invitee.accessToken, "POST", `/join/${encodeURIComponent(roomId)}`, {});
  if (joined.status !== 200) throw new Error(`join: ${JSON.stringify(joined.json)}`);
  return roomId;
}

/** Polls until `check` holds, or fails after `timeoutMs`. */
export async function eventually<T>(
  check: () => T | undefined | Promise<T | undefined>,
  what: string,
  timeoutMs = 15_000,
): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value !== undefined && value !== false) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}
