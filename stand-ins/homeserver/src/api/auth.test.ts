// Registration with the shared token, password login with a chosen device, logout and whoami.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startHomeserver, type Homeserver } from "../server";
import { api, directRoom, login, register, REGISTRATION_TOKEN } from "../testing/api";
import { signedDeviceKeys } from "../testing/keys";

let hs: Homeserver;

beforeAll(async () => {
  hs = await startHomeserver({ registrationToken: REGISTRATION_TOKEN });
});

afterAll(() => hs?.close());

describe("registration", () => {
  it("asks for the registration token, refuses a wrong one and accepts the right one", async () => {
    const body = { username: "carol", password: "secret", device_id: "CAROL1" };
    const challenge = await api(hs, undefined, "POST", "/register", body);
    expect(challenge.status).toBe(401);
    expect(challenge.json).toMatchObject({ flows: [{ stages: ["m.login.registration_token"] }], params: {} });
    const session = challenge.json.session as string;

    const wrong = await api(hs, undefined, "POST", "/register", {
      ...body,
      auth: { type: "m.login.registration_token", token: "guess", session },
    });
    expect(wrong).toMatchObject({ status: 401, json: { errcode: "M_FORBIDDEN", session } });

    const right = await api(hs, undefined, "POST", "/register", {
      ...body,
      auth: { type: "m.login.registration_token", token: REGISTRATION_TOKEN, session },
    });
    expect(right).toMatchObject({ status: 200, json: { user_id: "@carol:localhost", device_id: "CAROL1" } });
    const whoami = await api(hs, right.json.access_token, "GET", "/account/whoami");
    expect(whoami.json).toEqual({ user_id: "@carol:localhost", device_id: "CAROL1", is_guest: false });
  });

  it.each([
    ["a taken name", { username: "carol" }, "M_USER_IN_USE"],
    ["a name with capitals", { username: "Dave" }, "M_INVALID_USERNAME"],
    ["a name with a colon", { username: "dave:evil" }, "M_INVALID_USERNAME"],
  ])("refuses %s before asking for authentication", async (_what, fields, errcode) => {
    const res = await api(hs, undefined, "POST", "/register", { password: "pw", ...fields });
    expect(res).toMatchObject({ status: 400, json: { errcode } });
  });

  it("is closed when the server has no registration token, and to guests always", async () => {
    const closed = await startHomeserver();
    try {
      const res = await api(closed, undefined, "POST", "/register", { username: "x", password: "y" });
      expect(res).toMatchObject({ status: 403, json: { errcode: "M_FORBIDDEN" } });
    } finally {
      await closed.close();
    }
    const guest = await api(hs, undefined, "POST", "/_matrix/client/v3/register?kind=guest", {});
    expect(guest).toMatchObject({ status: 403, json: { errcode: "M_GUEST_ACCESS_FORBIDDEN" } });
  });
});

describe("login", () => {
  it("signs in the device id asked for; signing it in again replaces its token but keeps its keys", async () => {
    const erin = await register(hs, "erin");
    const first = await login(hs, erin, "LAPTOP");
    expect(first.deviceId).toBe("LAPTOP");
    await api(hs, first.accessToken, "POST", "/keys/upload", { device_keys: signedDeviceKeys(erin.userId, "LAPTOP") });

    const again = await login(hs, erin, "LAPTOP");
    expect(again.accessToken).not.toBe(first.accessToken);
    expect((await api(hs, first.accessToken, "GET", "/account/whoami")).json.errcode).toBe("M_UNKNOWN_TOKEN");
    const keys = await api(hs, again.accessToken, "POST", "/keys/query", { device_keys: { [erin.userId]: ["LAPTOP"] } });
    expect(keys.json.device_keys[erin.userId].LAPTOP).toBeDefined();
  });

  it("accepts the localpart, the full user id and the older 'user' field, and nothing with a wrong password", async () => {
    const frank = await register(hs, "frank");
    const names = [
      { identifier: { type: "m.id.user", user: "frank" } },
      { identifier: { type: "m.id.user", user: frank.userId } },
      { user: "frank" },
    ];
    for (const who of names) {
      const res = await api(hs, undefined, "POST", "/login", { type: "m.login.password", password: frank.password, ...who });
      expect(res.status).toBe(200);
    }
    const wrong = await api(hs, undefined, "POST", "/login", { type: "m.login.password", user: "frank", password: "nope" });
    expect(wrong).toMatchObject({ status: 403, json: { errcode: "M_FORBIDDEN" } });
    const nobody = await api(hs, undefined, "POST", "/login", { type: "m.login.password", user: "nobody", password: "x" });
    expect(nobody).toMatchObject({ status: 403, json: { errcode: "M_FORBIDDEN" } });
    const token = await api(hs, undefined, "POST", "/login", { type: "m.login.token", token: "x" });
    expect(token).toMatchObject({ status: 400, json: { errcode: "M_UNKNOWN" } });
  });
});

describe("logout", () => {
  it("removes the device with its keys and ends its waiting sync with an unknown-token error", async () => {
    const gina = await register(hs, "gina");
    const phone = await login(hs, gina, "PHONE");
    await api(hs, phone.accessToken, "POST", "/keys/upload", { device_keys: signedDeviceKeys(gina.userId, "PHONE") });
    const initial = await api(hs, phone.accessToken, "GET", "/sync");
    const waiting = api(hs, phone.accessToken, "GET", `/sync?timeout=20000&since=${initial.json.next_batch}`);

    expect((await api(hs, phone.accessToken, "POST", "/logout", {})).status).toBe(200);
    expect(await waiting).toMatchObject({ status: 401, json: { errcode: "M_UNKNOWN_TOKEN" } });
    const keys = await api(hs, gina.accessToken, "POST", "/keys/query", { device_keys: { [gina.userId]: [] } });
    expect(Object.keys(keys.json.device_keys[gina.userId])).toEqual([]);
  });

  it("signs every device out with logout/all", async () => {
    const hank = await register(hs, "hank");
    const second = await login(hs, hank, "SECOND");
    await api(hs, second.accessToken, "POST", "/logout/all", {});
    for (const token of [hank.accessToken, second.accessToken]) {
      expect((await api(hs, token, "GET", "/account/whoami")).status).toBe(401);
    }
  });
});

describe("deactivation", () => {
  it("asks for the password, then ends every session, leaves the rooms and refuses later sign-ins", async () => {
    const ivy = await register(hs, "ivy");
    const jon = await register(hs, "jon");
    const roomId = await directRoom(hs, ivy, jon);
    const challenge = await api(hs, ivy.accessToken, "POST", "/account/deactivate", {});
    expect(challenge).toMatchObject({ status: 401, json: { flows: [{ stages: ["m.login.password"] }] } });
    const session = challenge.json.session as string;

    const wrong = await api(hs, ivy.accessToken, "POST", "/account/deactivate", {
      auth: { type: "m.login.password", user: "ivy", password: "nope", session },
    });
    expect(wrong).toMatchObject({ status: 401, json: { errcode: "M_FORBIDDEN" } });
    const done = await api(hs, ivy.accessToken, "POST", "/account/deactivate", {
      auth: { type: "m.login.password", user: "ivy", password: ivy.password, session },
    });
    expect(done).toMatchObject({ status: 200, json: { id_server_unbind_result: "no-support" } });

    expect((await api(hs, ivy.accessToken, "GET", "/account/whoami")).json.errcode).toBe("M_UNKNOWN_TOKEN");
    const members = await api(hs, jon.accessToken, "GET", `/rooms/${encodeURIComponent(roomId)}/joined_members`);
    expect(Object.keys(members.json.joined)).toEqual([jon.userId]);
    const again = await api(hs, undefined, "POST", "/login", { type: "m.login.password", user: "ivy", password: ivy.password });
    expect(again).toMatchObject({ status: 403, json: { errcode: "M_USER_DEACTIVATED" } });
    const reuse = await api(hs, undefined, "POST", "/register", { username: "ivy", password: "x" });
    expect(reuse).toMatchObject({ status: 400, json: { errcode: "M_USER_IN_USE" } });
  });
});
