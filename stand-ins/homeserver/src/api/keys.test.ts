// Encryption keys over plain HTTP: device and one-time keys, cross-signing with re-authentication,
// signature uploads and send-to-device.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startHomeserver, type Homeserver } from "../server";
import { api, login, register, REGISTRATION_TOKEN, type ApiResult, type Credentials } from "../testing/api";
import { crossSigningKey, signedDeviceKeys, TestSigningKey } from "../testing/keys";

let hs: Homeserver;

beforeAll(async () => {
  hs = await startHomeserver({ registrationToken: REGISTRATION_TOKEN });
});

afterAll(() => hs?.close());

const query = (by: Credentials, userId: string): Promise<ApiResult> =>
  api(hs, by.accessToken, "POST", "/keys/query", { device_keys: { [userId]: [] } });

/** Cross-signing keys for a user: master, and self- and user-signing keys signed by it. */
function crossSigningSet(userId: string) {
  const master = new TestSigningKey();
  const selfSigning = new TestSigningKey();
  const userSigning = new TestSigningKey();
  return {
    master,
    selfSigning,
    userSigning,
    body: {
      master_key: crossSigningKey(userId, "master", master),
      self_signing_key: master.sign(crossSigningKey(userId, "self_signing", selfSigning), userId),
      user_signing_key: master.sign(crossSigningKey(userId, "user_signing", userSigning), userId),
    },
  };
}

describe("device keys", () => {
  it("accepts only keys of this device that the device signed", async () => {
    const ann = await register(hs, "ann");
    const unsigned = signedDeviceKeys(ann.userId, ann.deviceId);
    (unsigned.signatures as Record<string, Record<string, string>>)[ann.userId]![`ed25519:${ann.deviceId}`] = "AAAA";
    for (const device_keys of [
      unsigned,
      signedDeviceKeys(ann.userId, "OTHERDEVICE"),
      signedDeviceKeys("@bea:localhost", ann.deviceId),
    ]) {
      expect(await api(hs, ann.accessToken, "POST", "/keys/upload", { device_keys })).toMatchObject({
        status: 400,
        json: { errcode: "M_INVALID_PARAM" },
      });
    }
    const good = signedDeviceKeys(ann.userId, ann.deviceId);
    expect((await api(hs, ann.accessToken, "POST", "/keys/upload", { device_keys: good })).status).toBe(200);
    const found = (await query(ann, ann.userId)).json.device_keys[ann.userId][ann.deviceId];
    expect(found.keys).toEqual(good.keys);
  });

  it("refuses a one-time key id uploaded again with other content, and counts the keys", async () => {
    const ben = await register(hs, "ben");
    const upload = (key: string): Promise<ApiResult> =>
      api(hs, ben.accessToken, "POST", "/keys/upload", { one_time_keys: { "signed_curve25519:k1": { key } } });
    expect((await upload("one")).json.one_time_key_counts).toEqual({ signed_curve25519: 1 });
    expect((await upload("one")).status).toBe(200);
    expect(await upload("two")).toMatchObject({ status: 400, json: { errcode: "M_INVALID_PARAM" } });
  });

  it("lists the device's display name and gives nothing for an unclaimable device", async () => {
    const cat = await register(hs, "cat");
    const named = await api(hs, undefined, "POST", "/login", {
      type: "m.login.password",
      user: "cat",
      password: cat.password,
      device_id: "NAMED",
      initial_device_display_name: "Cat's laptop",
    });
    await api(hs, named.json.access_token, "POST", "/keys/upload", { device_keys: signedDeviceKeys(cat.userId, "NAMED") });
    const found = (await query(cat, cat.userId)).json.device_keys[cat.userId].NAMED;
    expect(found.unsigned).toEqual({ device_display_name: "Cat's laptop" });
    const claim = await api(hs, cat.accessToken, "POST", "/keys/claim", {
      one_time_keys: { [cat.userId]: { NAMED: "signed_curve25519" }, "@nobody:localhost": { X: "signed_curve25519" } },
    });
    expect(claim.json).toEqual({ one_time_keys: {}, failures: {} });
  });
});

describe("cross-signing", () => {
  it("takes the first upload without authentication and a replacement only with the password", async () => {
    const dan = await register(hs, "dan");
    const first = crossSigningSet(dan.userId);
    expect((await api(hs, dan.accessToken, "POST", "/keys/device_signing/upload", first.body)).status).toBe(200);
    // The same keys again are no replacement.
    expect((await api(hs, dan.accessToken, "POST", "/keys/device_signing/upload", first.body)).status).toBe(200);

    const second = crossSigningSet(dan.userId);
    const challenge = await api(hs, dan.accessToken, "POST", "/keys/device_signing/upload", second.body);
    expect(challenge).toMatchObject({ status: 401, json: { flows: [{ stages: ["m.login.password"] }] } });
    const session = challenge.json.session;
    const withAuth = (password: string): Promise<ApiResult> =>
      api(hs, dan.accessToken, "POST", "/keys/device_signing/upload", {
        ...second.body,
        auth: { type: "m.login.password", identifier: { type: "m.id.user", user: dan.userId }, password, session },
      });
    expect(await withAuth("wrong")).toMatchObject({ status: 401, json: { errcode: "M_FORBIDDEN", session } });
    expect((await withAuth(dan.password)).status).toBe(200);
    const master = (await query(dan, dan.userId)).json.master_keys[dan.userId];
    expect(master.keys).toEqual({ [`ed25519:${second.master.publicKey}`]: second.master.publicKey });
  });

  it("refuses subkeys that the master key did not sign", async () => {
    const eli = await register(hs, "eli");
    const set = crossSigningSet(eli.userId);
    const forged = { ...set.body, self_signing_key: crossSigningKey(eli.userId, "self_signing", set.selfSigning) };
    expect(await api(hs, eli.accessToken, "POST", "/keys/device_signing/upload", forged)).toMatchObject({
      status: 400,
      json: { errcode: "M_INVALID_PARAM" },
    });
  });

  it("stores valid signatures, refuses forged ones, and shows a user-signing signature to its signer only", async () => {
    const fay = await register(hs, "fay");
    const gus = await register(hs, "gus");
    const onlooker = await register(hs, "hal");
    const device = new TestSigningKey();
    const deviceKeys = signedDeviceKeys(fay.userId, fay.deviceId, device);
    await api(hs, fay.accessToken, "POST", "/keys/upload", { device_keys: deviceKeys });
    const fays = crossSigningSet(fay.userId);
    const guss = crossSigningSet(gus.userId);
    await api(hs, fay.accessToken, "POST", "/keys/device_signing/upload", fays.body);
    await api(hs, gus.accessToken, "POST", "/keys/device_signing/upload", guss.body);

    const sskId = `ed25519:${fays.selfSigning.publicKey}`;
    const signedDevice = fays.selfSigning.sign(structuredClone(deviceKeys), fay.userId);
    const forgedDevice = new TestSigningKey().sign(structuredClone(deviceKeys), fay.userId, sskId);
    const forged = await api(hs, fay.accessToken, "POST", "/keys/signatures/upload", {
      [fay.userId]: { [fay.deviceId]: forgedDevice },
    });
    expect(forged.json.failures[fay.userId][fay.deviceId].errcode).toBe("M_INVALID_SIGNATURE");
    const ok = await api(hs, fay.accessToken, "POST", "/keys/signatures/upload", {
      [fay.userId]: { [fay.deviceId]: signedDevice },
    });
    expect(ok.json).toEqual({ failures: {} });
    const seen = (await query(gus, fay.userId)).json.device_keys[fay.userId][fay.deviceId];
    expect(Object.keys(seen.signatures[fay.userId]).sort()).toEqual([`ed25519:${fay.deviceId}`, sskId].sort());

    const gusMaster = guss.body.master_key;
    const signedMaster = fays.userSigning.sign(structuredClone(gusMaster), fay.userId);
    const res = await api(hs, fay.accessToken, "POST", "/keys/signatures/upload", {
      [gus.userId]: { [guss.master.publicKey]: signedMaster },
    });
    expect(res.json).toEqual({ failures: {} });
    expect((await query(fay, gus.userId)).json.master_keys[gus.userId].signatures[fay.userId]).toBeDefined();
    expect((await query(onlooker, gus.userId)).json.master_keys[gus.userId].signatures?.[fay.userId]).toBeUndefined();
    expect((await query(onlooker, fay.userId)).json.user_signing_keys).toEqual({});
    expect((await query(fay, fay.userId)).json.user_signing_keys[fay.userId]).toBeDefined();
  });
});

describe("send-to-device", () => {
  it("delivers to every device for '*', once per transaction id", async () => {
    const ivy = await register(hs, "ivy");
    const jon = await register(hs, "jon");
    const jonPhone = await login(hs, jon, "PHONE");
    const body = { messages: { [jon.userId]: { "*": { hello: true } } } };
    await api(hs, ivy.accessToken, "PUT", "/sendToDevice/m.test/once", body);
    await api(hs, ivy.accessToken, "PUT", "/sendToDevice/m.test/once", body);
    for (const device of [jon, jonPhone]) {
      const events = (await api(hs, device.accessToken, "GET", "/sync")).json.to_device.events;
      expect(events).toEqual([{ type: "m.test", sender: ivy.userId, content: { hello: true } }]);
    }
  });
});

describe("key changes", () => {
  it("lists whose keys changed between two sync tokens", async () => {
    const kim = await register(hs, "kim");
    const lee = await register(hs, "lee");
    const roomId = (await api(hs, kim.accessToken, "POST", "/createRoom", { invite: [lee.userId] })).json.room_id;
    await api(hs, lee.accessToken, "POST", `/rooms/${roomId}/join`, {});
    const from = (await api(hs, kim.accessToken, "GET", "/sync")).json.next_batch;
    await api(hs, lee.accessToken, "POST", "/keys/upload", { device_keys: signedDeviceKeys(lee.userId, lee.deviceId) });
    const to = (await api(hs, kim.accessToken, "GET", "/sync")).json.next_batch;
    const changes = await api(hs, kim.accessToken, "GET", `/keys/changes?from=${from}&to=${to}`);
    expect(changes.json).toEqual({ changed: [lee.userId], left: [] });
  });
});
