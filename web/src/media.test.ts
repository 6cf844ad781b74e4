import { describe, expect, it } from "vitest";
import {
  decryptAttachment,
  displayType,
  encryptAttachment,
  type EncryptedFile,
  firstFile,
  fit,
  formatBytes,
  IMAGE_ACCEPT,
  imageProblem,
  imageSize,
} from "./media";

describe("media rules", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1 KB"],
    [1535, "1 KB"],
    [1536, "2 KB"],
    [1_048_575, "1024 KB"],
    [1_048_576, "1.0 MB"],
    [10_485_760, "10.0 MB"],
  ])("formatBytes(%i) is %s", (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });

  it.each([
    [[4000, 3000, 300, 330], { w: 300, h: 225 }],
    [[100, 50, 300, 330], { w: 100, h: 50 }],
    [[1000, 4000, 300, 330], { w: 83, h: 330 }],
    [[10_000, 1, 300, 330], { w: 300, h: 1 }],
    [[undefined, 300, 300, 330], null],
    [[300, 0, 300, 330], null],
  ] as const)("fit(%j) is %j", ([w, h, bw, bh], expected) => {
    expect(fit(w, h, bw, bh)).toEqual(expected);
  });

  it.each([
    ["image/png", 10_485_760, null],
    ["image/png", 10_485_761, "Images can be up to 10 MB."],
    ["image/webp", 1, null],
    ["image/heic", 100, "You can send PNG, JPEG, GIF and WebP images."],
    ["image/svg+xml", 100, "You can send PNG, JPEG, GIF and WebP images."],
    ["", 0, "You can send PNG, JPEG, GIF and WebP images."],
  ])("imageProblem(%s, %i)", (type, size, problem) => {
    expect(imageProblem(type, size)).toBe(problem);
  });

  it("lists the accepted types for the picker", () => {
    expect(IMAGE_ACCEPT).toBe("image/png,image/jpeg,image/gif,image/webp");
  });

  it.each([
    ["image/png", "image/png"],
    ["Image/JPEG; charset=binary", "image/jpeg"],
    ["image/svg+xml", "application/octet-stream"],
    ["text/html", "application/octet-stream"],
    ["image/html", "application/octet-stream"],
    ["application/xhtml+xml", "application/octet-stream"],
    ["", "application/octet-stream"],
  ])("a received picture typed %j is shown as %s", (claimed, shown) => {
    expect(displayType(claimed)).toBe(shown);
  });

  it("takes the first picture of a drop, else the first file", () => {
    const text = { type: "text/plain", name: "a.txt" };
    const png = { type: "image/png", name: "b.png" };
    expect(firstFile([text, png])).toBe(png);
    expect(firstFile([text])).toBe(text);
    expect(firstFile([])).toBeNull();
    expect(firstFile(null)).toBeNull();
  });

  it("has no picture size where the platform has no decoder", async () => {
    expect(await imageSize(new Blob([new Uint8Array([1, 2, 3])]))).toBeNull();
  });
});

describe("attachment encryption", () => {
  const plain = new TextEncoder().encode("a picture's bytes, long enough to span more than one AES block");

  function base64(bytes: Uint8Array): string {
    return Buffer.from(bytes).toString("base64");
  }

  it("writes a version 2 descriptor and round-trips the bytes", async () => {
    const { data, info } = await encryptAttachment(plain);
    expect(info.v).toBe("v2");
    expect(info.key).toEqual({ kty: "oct", key_ops: ["encrypt", "decrypt"], alg: "A256CTR", k: info.key.k, ext: true });
    expect(info.key.k).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(info.iv).toMatch(/^[A-Za-z0-9+/]{22}$/);
    // The block counter (the last 8 bytes) starts at zero.
    expect([...Buffer.from(info.iv, "base64").subarray(8)]).toEqual([0, 0, 0, 0, 0, 0, 0, 0]);
    expect(info.hashes.sha256).toMatch(/^[A-Za-z0-9+/]{43}$/);
    expect(new Uint8Array(data)).not.toEqual(plain);
    expect(data.byteLength).toBe(plain.byteLength);

    const back = await decryptAttachment(data, { ...info, url: "mxc://hs/abc" });
    expect(new Uint8Array(back)).toEqual(plain);
  });

  it("accepts values in the URL-safe alphabet with padding", async () => {
    const { data, info } = await encryptAttachment(plain);
    const urlSafe = (text: string) => base64(Buffer.from(text, "base64")).replace(/\+/g, "-").replace(/\//g, "_");
    const file: Partial<EncryptedFile> = {
      ...info,
      iv: urlSafe(info.iv),
      hashes: { sha256: urlSafe(info.hashes.sha256) },
      key: { ...info.key, k: Buffer.from(info.key.k, "base64url").toString("base64") },
    };
    expect(file.hashes?.sha256.endsWith("=")).toBe(true);
    expect(new Uint8Array(await decryptAttachment(data, file))).toEqual(plain);
  });

  it("refuses ciphertext with one byte changed", async () => {
    const { data, info } = await encryptAttachment(plain);
    const changed = new Uint8Array(data.slice(0));
    changed[5] ^= 1;
    await expect(decryptAttachment(changed.buffer, info)).rejects.toThrow("This image was changed on the way.");
  });

  it.each([
    ["no hash", { hashes: undefined }],
    ["an empty hash", { hashes: { sha256: "" } }],
    ["no key", { key: undefined }],
    ["no counter block", { iv: undefined }],
    ["a counter block that is no base64", { iv: "!!!" }],
  ])("refuses a descriptor with %s", async (_, change) => {
    const { data, info } = await encryptAttachment(plain);
    await expect(decryptAttachment(data, { ...info, ...change } as Partial<EncryptedFile>)).rejects.toThrow(
      "This image can't be decrypted.",
    );
  });
});
