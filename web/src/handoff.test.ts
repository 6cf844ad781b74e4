import { createCipheriv, createDecipheriv, createECDH, hkdfSync, randomBytes } from "node:crypto";
import { describe, expect, it } from "vitest";
import { type Asker, b64url, newAsker, NOT_BASE64URL, NOTHING_USABLE, openHandoff, sealHandoff } from "./handoff";

const KEY = "EsTc 5rr1 4Jpb JzAv X5qR mLqG dNjH N8ZN pTg7 KFu8 NGUm BqDL";
const SALT = Buffer.from("amber link passover 2", "ascii");

/** The box key as any other client of the system derives it, written against Node's crypto instead of Web Crypto. */
function referenceKey(ecdh: ReturnType<typeof createECDH>, otherPub: string, info: string): Buffer {
  const secret = ecdh.computeSecret(Buffer.from(otherPub, "base64url"));
  return Buffer.from(hkdfSync("sha256", secret, SALT, Buffer.from(info, "utf8"), 32));
}

/** An ECDH object holding the asker's private key, read from its stored JSON Web Key. */
function askerECDH(asker: Asker): ReturnType<typeof createECDH> {
  const ecdh = createECDH("prime256v1");
  ecdh.setPrivateKey(Buffer.from(asker.jwk.d!, "base64url"));
  return ecdh;
}

/** Seals any text to an ask the way the other clients do: nonce, ciphertext, tag; no additional data. */
function referenceSeal(ask: { id: string; pub: string }, plaintext: string): { from: string; sealed: string } {
  const ecdh = createECDH("prime256v1");
  ecdh.generateKeys();
  const from = ecdh.getPublicKey().toString("base64url");
  const key = referenceKey(ecdh, ask.pub, `${ask.id}.${ask.pub}.${from}`);
  const nonce = randomBytes(12);
  const cipher = createCipheriv("aes-256-gcm", key, nonce);
  const body = Buffer.concat([cipher.update(plaintext, "utf8"), cipher.final()]);
  return { from, sealed: Buffer.concat([nonce, body, cipher.getAuthTag()]).toString("base64url") };
}

function changeByte(sealed: string, index: number): string {
  const bytes = Buffer.from(sealed, "base64url");
  bytes[index] = bytes[index]! ^ 0x01;
  return bytes.toString("base64url");
}

describe("sealed hand-off", () => {
  it("opens a box sealed to this device's ask", async () => {
    const asker = await newAsker();
    expect(asker.pub).toMatch(/^[A-Za-z0-9_-]{87}$/);
    expect(b64url.decode(asker.pub)[0]).toBe(0x04);
    expect(asker.jwk).toMatchObject({ kty: "EC", crv: "P-256" });
    expect(asker.jwk.d).toBeTruthy();

    const answer = await sealHandoff({ id: "ask1", pub: asker.pub }, { recoveryKey: KEY });
    expect(answer.from).toMatch(/^[A-Za-z0-9_-]{87}$/);
    await expect(openHandoff(asker, { id: "ask1", ...answer })).resolves.toEqual({ recoveryKey: KEY });
  });

  it("speaks the same box as any other client: its key, layout and payload", async () => {
    const asker = await newAsker();
    const answer = await sealHandoff({ id: "ask-7", pub: asker.pub }, { recoveryKey: KEY });
    const box = Buffer.from(answer.sealed, "base64url");
    const key = referenceKey(askerECDH(asker), answer.from, `ask-7.${asker.pub}.${answer.from}`);
    const decipher = createDecipheriv("aes-256-gcm", key, box.subarray(0, 12));
    decipher.setAuthTag(box.subarray(box.length - 16));
    const plain = Buffer.concat([decipher.update(box.subarray(12, box.length - 16)), decipher.final()]);
    expect(plain.toString("utf8")).toBe(JSON.stringify({ recoveryKey: KEY }));

    // And the other way round: a box sealed by another client opens here.
    const theirs = referenceSeal({ id: "ask-8", pub: asker.pub }, JSON.stringify({ recoveryKey: KEY }));
    await expect(openHandoff(asker, { id: "ask-8", ...theirs })).resolves.toEqual({ recoveryKey: KEY });
  });

  it("uses a new one-off key and nonce for every box", async () => {
    const asker = await newAsker();
    const [a, b] = await Promise.all([
      sealHandoff({ id: "x", pub: asker.pub }, { recoveryKey: KEY }),
      sealHandoff({ id: "x", pub: asker.pub }, { recoveryKey: KEY }),
    ]);
    expect(a.from).not.toBe(b.from);
    expect(b64url.decode(a.sealed).subarray(0, 12)).not.toEqual(b64url.decode(b.sealed).subarray(0, 12));
  });

  it("refuses a box meant for another ask, another key, or changed on the way", async () => {
    const asker = await newAsker();
    const other = await newAsker();
    const answer = await sealHandoff({ id: "ask1", pub: asker.pub }, { recoveryKey: KEY });
    const size = b64url.decode(answer.sealed).length;
    const forOther = await sealHandoff({ id: "ask1", pub: other.pub }, { recoveryKey: KEY });
    const cases: [string, Asker, { id: string; from: string; sealed: string }][] = [
      ["another ask's id", asker, { ...answer, id: "ask2" }],
      ["another device's key pair", other, { id: "ask1", ...answer }],
      ["a box sealed to another device", asker, { id: "ask1", ...forOther }],
      ["another one-off key", asker, { id: "ask1", sealed: answer.sealed, from: forOther.from }],
      ["a changed nonce byte", asker, { id: "ask1", from: answer.from, sealed: changeByte(answer.sealed, 0) }],
      ["a changed ciphertext byte", asker, { id: "ask1", from: answer.from, sealed: changeByte(answer.sealed, 20) }],
      ["a changed tag byte", asker, { id: "ask1", from: answer.from, sealed: changeByte(answer.sealed, size - 1) }],
      ["a cut-off box", asker, { id: "ask1", from: answer.from, sealed: answer.sealed.slice(0, 40) }],
    ];
    for (const [what, who, box] of cases) {
      await expect(openHandoff(who, box), what).rejects.toThrow();
    }
  });

  it.each([
    ["no recoveryKey", "{}"],
    ["an empty recoveryKey", JSON.stringify({ recoveryKey: "" })],
    ["a recoveryKey that is not text", JSON.stringify({ recoveryKey: 5 })],
    ["JSON null", "null"],
  ])("fails on a box with %s", async (_what, plaintext) => {
    const asker = await newAsker();
    const box = referenceSeal({ id: "a", pub: asker.pub }, plaintext);
    await expect(openHandoff(asker, { id: "a", ...box })).rejects.toThrow(NOTHING_USABLE);
  });

  it("fails on hand-off values outside the base64url alphabet", async () => {
    const asker = await newAsker();
    const answer = await sealHandoff({ id: "a", pub: asker.pub }, { recoveryKey: KEY });
    await expect(openHandoff(asker, { id: "a", from: answer.from, sealed: answer.sealed + "=" })).rejects.toThrow(NOT_BASE64URL);
    await expect(sealHandoff({ id: "a", pub: asker.pub.replace(/.$/, "+") }, { recoveryKey: KEY })).rejects.toThrow(
      NOT_BASE64URL,
    );
  });
});

describe("b64url", () => {
  it("round-trips every byte value without padding", () => {
    for (const length of [0, 1, 2, 3, 4, 65, 256]) {
      const bytes = Uint8Array.from({ length }, (_, i) => (i * 37 + length) % 256);
      const text = b64url.encode(bytes);
      expect(text).toMatch(/^[A-Za-z0-9_-]*$/);
      expect(text).toBe(Buffer.from(bytes).toString("base64url"));
      expect(b64url.decode(text)).toEqual(bytes);
    }
  });

  it.each(["ab=", "a+b", "a/b", "ab cd", "abcde", "é"])("refuses %j", (text) => {
    expect(() => b64url.decode(text)).toThrow(NOT_BASE64URL);
  });

  it("decodes an empty text to no bytes", () => {
    expect(b64url.decode("")).toEqual(new Uint8Array(0));
  });
});
