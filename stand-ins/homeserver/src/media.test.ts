// Encrypted attachments between two SDK clients, through upload and the authenticated download.
import { MsgType } from "matrix-js-sdk";
import { createHash, webcrypto } from "node:crypto";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startChatPair, type ChatPair } from "./testing/sdk";

let chat: ChatPair;

/** Encrypts a file the way Matrix attachments (v2) are: AES-256-CTR, with the SHA-256 of the ciphertext. */
interface EncryptedAttachment {
  ciphertext: Uint8Array<ArrayBuffer>;
  key: webcrypto.JsonWebKey;
  iv: Uint8Array;
  sha256: string;
}

async function encryptAttachment(plain: Uint8Array): Promise<EncryptedAttachment> {
  const key = await webcrypto.subtle.generateKey({ name: "AES-CTR", length: 256 }, true, ["encrypt", "decrypt"]);
  const iv = new Uint8Array(16);
  webcrypto.getRandomValues(iv.subarray(0, 8));
  const ciphertext = new Uint8Array(await webcrypto.subtle.encrypt({ name: "AES-CTR", counter: iv, length: 64 }, key, plain));
  const sha256 = createHash("sha256").update(ciphertext).digest("base64").replace(/=+$/, "");
  return { ciphertext, key: await webcrypto.subtle.exportKey("jwk", key), iv, sha256 };
}

async function decryptAttachment(bytes: Uint8Array, jwk: webcrypto.JsonWebKey, ivBase64: string): Promise<Uint8Array> {
  const key = await webcrypto.subtle.importKey("jwk", jwk, { name: "AES-CTR" }, false, ["decrypt"]);
  const iv = Buffer.from(ivBase64, "base64");
  return new Uint8Array(await webcrypto.subtle.decrypt({ name: "AES-CTR", counter: iv, length: 64 }, key, bytes));
}

beforeAll(async () => {
  chat = await startChatPair();
});

afterAll(() => chat?.close());

/** The authenticated download address the SDK makes of an mxc URI. */
const downloadUrl = (mxc: string): string =>
  chat.bob.client.mxcUrlToHttp(mxc, undefined, undefined, undefined, false, true, true)!;

describe("media", () => {
  const picture = new TextEncoder().encode("not really a PNG, but bytes all the same");
  let mxc: string;
  let downloaded: Uint8Array;

  it("carries an encrypted picture: upload, event, authenticated download, decryption", async () => {
    const encrypted = await encryptAttachment(picture);
    const { content_uri } = await chat.alice.client.uploadContent(new Blob([encrypted.ciphertext]), {
      type: "application/octet-stream",
      includeFilename: false,
    });
    mxc = content_uri;
    await chat.alice.client.sendMessage(chat.roomId, {
      msgtype: MsgType.Image,
      body: "picture.png",
      info: { mimetype: "image/png", size: picture.length },
      file: {
        url: mxc,
        key: { ...encrypted.key, key_ops: ["encrypt", "decrypt"], ext: true },
        iv: Buffer.from(encrypted.iv).toString("base64").replace(/=+$/, ""),
        hashes: { sha256: encrypted.sha256 },
        v: "v2",
      },
    } as never);

    const event = await chat.bob.waitForEvent(chat.roomId, (e) => e.getContent().msgtype === "m.image", "the picture");
    const file = event.getContent().file;
    const url = downloadUrl(file.url);
    expect(new URL(url).pathname).toMatch(/^\/_matrix\/client\/v1\/media\/download\/localhost\//);
    const res = await fetch(url, { headers: { Authorization: `Bearer ${chat.bobCreds.accessToken}` } });
    expect(res.status).toBe(200);
    const bytes = new Uint8Array(await res.arrayBuffer());
    downloaded = bytes;
    expect(createHash("sha256").update(bytes).digest("base64").replace(/=+$/, "")).toBe(file.hashes.sha256);
    expect(await decryptAttachment(bytes, file.key, file.iv)).toEqual(picture);
  });

  it("refuses downloads without a valid token", async () => {
    const url = downloadUrl(mxc);
    const anonymous = await fetch(url);
    expect(anonymous.status).toBe(401);
    expect(await anonymous.json()).toMatchObject({ errcode: "M_MISSING_TOKEN" });
    const wrong = await fetch(url, { headers: { Authorization: "Bearer nonsense" } });
    expect(await wrong.json()).toMatchObject({ errcode: "M_UNKNOWN_TOKEN" });
  });

  it("serves a changed file as stored and a deleted one as 404", async () => {
    const url = downloadUrl(mxc);
    const headers = { Authorization: `Bearer ${chat.bobCreds.accessToken}` };
    expect(chat.hs.hooks.alterMedia(mxc, (bytes) => bytes.map((b, i) => (i === 0 ? b ^ 1 : b)))).toBe(true);
    const altered = new Uint8Array(await (await fetch(url, { headers })).arrayBuffer());
    expect(altered[0]).toBe(downloaded[0]! ^ 1);
    expect(altered.subarray(1)).toEqual(downloaded.subarray(1));
    expect(chat.hs.hooks.deleteMedia(mxc)).toBe(true);
    const gone = await fetch(url, { headers });
    expect(gone.status).toBe(404);
    expect(await gone.json()).toMatchObject({ errcode: "M_NOT_FOUND" });
  });

  it("keeps an unencrypted upload's name and type, and refuses files over the limit", async () => {
    const upload = await fetch(`${chat.hs.url}/_matrix/media/v3/upload?filename=${encodeURIComponent("cat pic.png")}`, {
      method: "POST",
      headers: { Authorization: `Bearer ${chat.aliceCreds.accessToken}`, "Content-Type": "image/png" },
      body: picture,
    });
    const { content_uri } = (await upload.json()) as { content_uri: string };
    const url = downloadUrl(content_uri);
    const res = await fetch(url, { headers: { Authorization: `Bearer ${chat.bobCreds.accessToken}` } });
    expect(res.headers.get("content-type")).toBe("image/png");
    expect(res.headers.get("content-disposition")).toBe("inline; filename*=utf-8''cat%20pic.png");

    const tooBig = await fetch(`${chat.hs.url}/_matrix/media/v3/upload`, {
      method: "POST",
      headers: { Authorization: `Bearer ${chat.aliceCreds.accessToken}`, "Content-Type": "image/png" },
      body: new Uint8Array(10 * 1024 * 1024 + 1),
    });
    expect(tooBig.status).toBe(413);
    expect(await tooBig.json()).toMatchObject({ errcode: "M_TOO_LARGE" });
  });
});
