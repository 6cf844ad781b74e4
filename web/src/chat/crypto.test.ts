import type { MatrixClient } from "matrix-js-sdk";
import { describe, expect, it, vi } from "vitest";
import { cryptoPrefix, startCrypto } from "./crypto";

/** A client whose crypto start fails the first `failures` times. */
function clientFailing(failures: number) {
  let calls = 0;
  const initRustCrypto = vi.fn(async () => {
    calls += 1;
    if (calls <= failures) throw new Error(`busy ${calls}`);
  });
  return { client: { initRustCrypto } as unknown as MatrixClient, initRustCrypto };
}

const options = { useIndexedDB: true, prefix: cryptoPrefix("@ada:hs", "DEV") };

describe("the crypto start", () => {
  it("names the store for the user and device", async () => {
    const { client, initRustCrypto } = clientFailing(0);
    expect(await startCrypto(client, options, () => true)).toBeNull();
    expect(initRustCrypto).toHaveBeenCalledWith({ useIndexedDB: true, cryptoDatabasePrefix: "kestrune:@ada:hs:DEV" });
  });

  it("tries again 200 ms after a first failure and 400 ms after a second", async () => {
    const { client, initRustCrypto } = clientFailing(2);
    const began = Date.now();
    expect(await startCrypto(client, options, () => true)).toBeNull();
    expect(initRustCrypto).toHaveBeenCalledTimes(3);
    expect(Date.now() - began).toBeGreaterThanOrEqual(590);
  });

  it("gives the last error after three failures", async () => {
    const { client, initRustCrypto } = clientFailing(5);
    expect(await startCrypto(client, options, () => true)).toBe("busy 3");
    expect(initRustCrypto).toHaveBeenCalledTimes(3);
  });

  it("names the error by its text when it has no message", async () => {
    for (const [thrown, text] of [
      [new TypeError(""), "TypeError"],
      ["no WebAssembly", "no WebAssembly"],
    ] as const) {
      const client = { initRustCrypto: vi.fn().mockRejectedValue(thrown) } as unknown as MatrixClient;
      expect(await startCrypto(client, options, () => false)).toBe(text);
    }
  });

  it("tries no more once the service stopped, before or during the pause", async () => {
    const stoppedAtOnce = clientFailing(5);
    expect(await startCrypto(stoppedAtOnce.client, options, () => false)).toBe("busy 1");
    expect(stoppedAtOnce.initRustCrypto).toHaveBeenCalledTimes(1);

    const stoppedInPause = clientFailing(5);
    let current = true;
    setTimeout(() => (current = false), 50);
    expect(await startCrypto(stoppedInPause.client, options, () => current)).toBe("busy 1");
    expect(stoppedInPause.initRustCrypto).toHaveBeenCalledTimes(1);
  });
});
