// Server-side key backup over plain HTTP: versions, uploads with their etag, and which key wins.
import { beforeEach, afterEach, describe, expect, it } from "vitest";
import { startHomeserver, type Homeserver } from "../server";
import { api, register, REGISTRATION_TOKEN, type ApiResult, type Credentials } from "../testing/api";

let hs: Homeserver;
let me: Credentials;

beforeEach(async () => {
  hs = await startHomeserver({ registrationToken: REGISTRATION_TOKEN });
  me = await register(hs, "me");
});

afterEach(() => hs?.close());

const ALGORITHM = "m.megolm_backup.v1.curve25519-aes-sha2";
const ROOM = "!room:localhost";

function keyData(firstMessageIndex: number, extra: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    first_message_index: firstMessageIndex,
    forwarded_count: 0,
    is_verified: false,
    session_data: { n: firstMessageIndex },
    ...extra,
  };
}

const newVersion = async (): Promise<string> =>
  (await api(hs, me.accessToken, "POST", "/room_keys/version", { algorithm: ALGORITHM, auth_data: { public_key: "pk" } })).json
    .version;

const upload = (version: string, sessions: Record<string, unknown>): Promise<ApiResult> =>
  api(hs, me.accessToken, "PUT", `/room_keys/keys?version=${version}`, { rooms: { [ROOM]: { sessions } } });

describe("key backup", () => {
  it("has no current version at first, then the newest one", async () => {
    expect(await api(hs, me.accessToken, "GET", "/room_keys/version")).toMatchObject({
      status: 404,
      json: { errcode: "M_NOT_FOUND" },
    });
    const version = await newVersion();
    const current = await api(hs, me.accessToken, "GET", "/room_keys/version");
    expect(current.json).toEqual({ algorithm: ALGORITHM, auth_data: { public_key: "pk" }, version, count: 0, etag: "0" });
    const other = await register(hs, "other");
    expect((await api(hs, other.accessToken, "GET", "/room_keys/version")).status).toBe(404);
  });

  it("moves the etag on every upload, also one that changes nothing", async () => {
    const version = await newVersion();
    const etags = [];
    for (let i = 0; i < 3; i++) {
      const res = await upload(version, { s1: keyData(0) });
      expect(res.json.count).toBe(1);
      etags.push(res.json.etag);
    }
    expect(new Set(etags).size).toBe(3);
    expect((await api(hs, me.accessToken, "GET", "/room_keys/version")).json.etag).toBe(etags[2]);
  });

  it("keeps the better of two keys for a session", async () => {
    const version = await newVersion();
    const stored = async (): Promise<unknown> =>
      (await api(hs, me.accessToken, "GET", `/room_keys/keys/${ROOM}/s1?version=${version}`)).json;
    await upload(version, { s1: keyData(5) });
    await upload(version, { s1: keyData(10) });
    expect(await stored()).toMatchObject({ first_message_index: 5 });
    await upload(version, { s1: keyData(2) });
    expect(await stored()).toMatchObject({ first_message_index: 2 });
    await upload(version, { s1: keyData(9, { is_verified: true }) });
    expect(await stored()).toMatchObject({ first_message_index: 9, is_verified: true });
    await upload(version, { s1: keyData(0) });
    expect(await stored()).toMatchObject({ first_message_index: 9 });
  });

  it("reads keys by backup, room and session, and says when one is missing", async () => {
    const version = await newVersion();
    await api(hs, me.accessToken, "PUT", `/room_keys/keys/${ROOM}/s2?version=${version}`, keyData(1));
    await api(hs, me.accessToken, "PUT", `/room_keys/keys/${ROOM}?version=${version}`, { sessions: { s3: keyData(3) } });
    const all = await api(hs, me.accessToken, "GET", `/room_keys/keys?version=${version}`);
    expect(Object.keys(all.json.rooms[ROOM].sessions).sort()).toEqual(["s2", "s3"]);
    const missing = await api(hs, me.accessToken, "GET", `/room_keys/keys/${ROOM}/nope?version=${version}`);
    expect(missing).toMatchObject({ status: 404, json: { errcode: "M_NOT_FOUND" } });
    const badData = await upload(version, { s4: { session_data: "not an object" } });
    expect(badData).toMatchObject({ status: 400, json: { errcode: "M_BAD_JSON" } });
  });

  it("refuses uploads to an old version and falls back to it when the new one is deleted", async () => {
    const first = await newVersion();
    const second = await newVersion();
    expect(await upload(first, { s1: keyData(0) })).toMatchObject({
      status: 403,
      json: { errcode: "M_WRONG_ROOM_KEYS_VERSION", current_version: second },
    });
    expect((await upload("99", { s1: keyData(0) })).json.errcode).toBe("M_NOT_FOUND");
    await api(hs, me.accessToken, "DELETE", `/room_keys/version/${second}`);
    expect((await api(hs, me.accessToken, "GET", "/room_keys/version")).json.version).toBe(first);
    expect((await api(hs, me.accessToken, "GET", `/room_keys/version/${second}`)).status).toBe(404);
  });

  it("updates a version's auth data but never its algorithm", async () => {
    const version = await newVersion();
    const update = (algorithm: string): Promise<ApiResult> =>
      api(hs, me.accessToken, "PUT", `/room_keys/version/${version}`, { algorithm, auth_data: { public_key: "pk2" }, version });
    expect((await update(ALGORITHM)).status).toBe(200);
    expect((await api(hs, me.accessToken, "GET", `/room_keys/version/${version}`)).json.auth_data).toEqual({ public_key: "pk2" });
    expect((await update("m.other")).json.errcode).toBe("M_INVALID_PARAM");
  });
});
