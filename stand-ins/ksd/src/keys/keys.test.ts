import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { ApiError } from "../../../../web/src/api";
import { connect, devPerson, startStandIn } from "../test/harness";
import type { Person, StandIn } from "../test/harness";

let s: StandIn;
beforeEach(async () => {
  s = await startStandIn();
});
afterEach(() => s.close());

const failure = (p: Promise<unknown>) =>
  p.then(
    () => Promise.reject(new Error("expected a failure")),
    (e: unknown) => e as ApiError,
  );

async function publicKey(): Promise<string> {
  const pair = await crypto.subtle.generateKey({ name: "ECDH", namedCurve: "P-256" }, true, ["deriveBits"]);
  return Buffer.from(await crypto.subtle.exportKey("raw", pair.publicKey)).toString("base64url");
}

/** The same person on two devices: a new browser that asks, and one that holds the key. */
async function twoDevices(): Promise<[Person, Person]> {
  const asking = await devPerson(s.ksd, "ada");
  const holding = await devPerson(s.ksd, "ada");
  return [asking, holding];
}

describe("the key mailbox", () => {
  it("carries an ask to the other device and the sealed key back", async () => {
    const [asking, holding] = await twoDevices();
    const askingLive = await connect(s.ksd, asking);
    const holdingLive = await connect(s.ksd, holding);
    const pub = await publicKey();

    const request = (await asking.api.askForKeys(pub))!;
    expect(request).toMatchObject({ deviceId: asking.deviceId, deviceName: "Ambrel Web (Browser)", pub });
    expect((await holdingLive.next("keyreq", 0)).req).toEqual(request);
    expect(askingLive.frames.some((f) => f.t === "keyreq")).toBe(false);
    expect(await holding.api.keyRequests()).toEqual([request]);
    expect(await asking.api.keyRequests()).toEqual([]);

    // Asking again with the same key is the same ask.
    expect(await asking.api.askForKeys(pub)).toEqual(request);
    expect(await asking.api.ownKeyRequest()).toEqual({ id: request.id, pub, status: "waiting" });

    const from = await publicKey();
    await holding.api.sendKeys(request.id, { from, sealed: "c2VhbGVkLXJlY292ZXJ5LWtleS1ieXRlcw" });
    const ended = { t: "keyreq-", id: request.id, deviceId: asking.deviceId, outcome: "sent" };
    expect(await askingLive.next("keyreq-", 0)).toEqual(ended);
    expect(await holdingLive.next("keyreq-", 0)).toEqual(ended);
    expect(await asking.api.ownKeyRequest()).toEqual({
      id: request.id,
      pub,
      status: "sent",
      from,
      sealed: "c2VhbGVkLXJlY292ZXJ5LWtleS1ieXRlcw",
    });
    expect(await holding.api.keyRequests()).toEqual([]);

    await asking.api.doneAskingForKeys();
    expect(await asking.api.ownKeyRequest()).toBeNull();
    askingLive.stop();
    holdingLive.stop();
  });

  it("declines, withdraws, and refuses answers to asks that are gone or one's own", async () => {
    const [asking, holding] = await twoDevices();
    const holdingLive = await connect(s.ksd, holding);
    const first = (await asking.api.askForKeys(await publicKey()))!;
    await holding.api.declineKeys(first.id);
    expect((await holdingLive.next("keyreq-", 0)).outcome).toBe("declined");
    expect((await asking.api.ownKeyRequest())?.status).toBe("declined");
    const gone = await failure(holding.api.declineKeys(first.id));
    expect([gone.status, gone.code]).toEqual([404, "key_request_gone"]);

    const second = (await asking.api.askForKeys(await publicKey()))!;
    expect(second.id).not.toBe(first.id);
    expect(
      (await failure(asking.api.sendKeys(second.id, { from: await publicKey(), sealed: "AAAAAAAAAAAAAAAAAAAAAA" }))).code,
    ).toBe("own_key_request");
    const mark = holdingLive.mark;
    await asking.api.doneAskingForKeys();
    expect(await holdingLive.next("keyreq-", mark)).toEqual({
      t: "keyreq-",
      id: second.id,
      deviceId: asking.deviceId,
      outcome: "gone",
    });
    holdingLive.stop();
  });

  it("ends the ask of a device that signs out as gone, and refuses an answer to it", async () => {
    const [asking, holding] = await twoDevices();
    const holdingLive = await connect(s.ksd, holding);
    const request = (await asking.api.askForKeys(await publicKey()))!;
    await holdingLive.next("keyreq", 0);
    const mark = holdingLive.mark;
    await asking.api.logout();
    expect(await holdingLive.next("keyreq-", mark)).toEqual({
      t: "keyreq-",
      id: request.id,
      deviceId: asking.deviceId,
      outcome: "gone",
    });
    expect(await holding.api.keyRequests()).toEqual([]);
    const answer = { from: await publicKey(), sealed: "AAAAAAAAAAAAAAAAAAAAAA" };
    expect((await failure(holding.api.sendKeys(request.id, answer))).code).toBe("key_request_gone");
    holdingLive.stop();
  });

  it("keeps each person's asks to themselves", async () => {
    const [asking] = await twoDevices();
    const stranger = await devPerson(s.ksd, "mallory");
    const request = (await asking.api.askForKeys(await publicKey()))!;
    expect(await stranger.api.keyRequests()).toEqual([]);
    expect(
      (await failure(stranger.api.sendKeys(request.id, { from: await publicKey(), sealed: "AAAAAAAAAAAAAAAAAAAAAA" }))).code,
    ).toBe("key_request_gone");
    expect((await failure(stranger.api.declineKeys(request.id))).code).toBe("key_request_gone");
    expect((await asking.api.ownKeyRequest())?.status).toBe("waiting");
  });

  it.each([
    ["not base64url", "not a key!"],
    ["a compressed point", Buffer.alloc(33, 2).toString("base64url")],
    ["65 bytes without the 0x04 prefix", Buffer.alloc(65, 7).toString("base64url")],
  ])("refuses a public key that is %s", async (_name, pub) => {
    const [asking] = await twoDevices();
    expect((await failure(asking.api.askForKeys(pub))).code).toBe("bad_key");
  });
});
