// Two real SDK clients with Rust crypto chatting in an encrypted direct room.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startHomeserver, type Homeserver } from "./server";
import { directRoom, eventually, register, REGISTRATION_TOKEN, api, type Credentials } from "./testing/api";
import { SdkClient } from "./testing/sdk";

let hs: Homeserver;
let alice: SdkClient;
let bob: SdkClient;
let roomId: string;

async function deviceKeysUploaded(by: Credentials, of: Credentials): Promise<boolean> {
  const res = await api(hs, by.accessToken, "POST", "/keys/query", { device_keys: { [of.userId]: [] } });
  return res.json.device_keys?.[of.userId]?.[of.deviceId] !== undefined;
}

beforeAll(async () => {
  hs = await startHomeserver({ registrationToken: REGISTRATION_TOKEN });
  const a = await register(hs, "alice");
  const b = await register(hs, "bob");
  roomId = await directRoom(hs, a, b);
  [alice, bob] = await Promise.all([SdkClient.start(hs, a), SdkClient.start(hs, b)]);
  await eventually(async () => (await deviceKeysUploaded(a, b)) && (await deviceKeysUploaded(b, a)), "device keys");
});

afterAll(async () => {
  await Promise.all([alice?.stop(), bob?.stop()]);
  await hs?.close();
});

describe("an encrypted direct room", () => {
  it("carries messages both ways, encrypted on the server", async () => {
    await alice.client.sendTextMessage(roomId, "hello bob");
    const atBob = await bob.waitForText(roomId, "hello bob");
    expect(atBob.isEncrypted()).toBe(true);
    await bob.client.sendTextMessage(roomId, "hi alice");
    await alice.waitForText(roomId, "hi alice");
    const stored = hs.hooks.roomEvents(roomId)!.filter((e) => e.event.sender !== "@localhost");
    const messages = stored.filter((e) => e.event.type === "m.room.encrypted");
    expect(messages).toHaveLength(2);
    expect(JSON.stringify(messages)).not.toContain("hello bob");
  });
});
