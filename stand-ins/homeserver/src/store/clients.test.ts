// Real clients across a crash: two people chat encrypted with a picture and a key backup, the
// homeserver is killed in the middle of their traffic and started again on the same folder, and the
// same clients go on from their sync tokens; a new device restores the backup.
import "fake-indexeddb/auto";
import { mkdtempSync, rmSync } from "node:fs";
import { createServer, connect, type Server, type Socket } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { decodeRecoveryKey } from "matrix-js-sdk/lib/crypto-api/index.js";
import { afterAll, expect, it } from "vitest";
import { startChild, type ChildProcessServer } from "../../../ksd/src/test/child";
import type { Homeserver } from "../server";
import { api, directRoom, eventually, login, register, REGISTRATION_TOKEN } from "../testing/api";
import { SdkClient, waitForDeviceKeys } from "../testing/sdk";

/** A TCP relay on a port of its own, so the clients keep one address while the server behind it restarts. */
async function relay(): Promise<{ url: string; to(port: number): void; close(): Promise<void> }> {
  let target = 0;
  const open = new Set<Socket>();
  const server: Server = createServer((client) => {
    const upstream = connect(target, "127.0.0.1");
    for (const socket of [client, upstream]) {
      open.add(socket);
      socket.on("error", () => undefined);
      socket.on("close", () => {
        open.delete(socket);
        client.destroy();
        upstream.destroy();
      });
    }
    client.pipe(upstream).pipe(client);
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as { port: number };
  return {
    url: `http://127.0.0.1:${port}`,
    to: (next) => (target = next),
    close: () => {
      for (const socket of open) socket.destroy();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}

const dataDir = mkdtempSync(join(tmpdir(), "hs-clients-"));
const clients: SdkClient[] = [];
let child: ChildProcessServer | undefined;
let front: Awaited<ReturnType<typeof relay>> | undefined;

async function startServer(): Promise<void> {
  const args = ["--port", "0", "--data-dir", dataDir];
  child = await startChild(new URL("../..", import.meta.url), args, { HOMESERVER_REGISTRATION_TOKEN: REGISTRATION_TOKEN });
  front!.to(Number(new URL(child.url).port));
}

afterAll(async () => {
  await Promise.all(clients.map((client) => client.stop()));
  child?.process.kill("SIGKILL");
  await front?.close();
  rmSync(dataDir, { recursive: true, force: true });
});

it("clients go on after the homeserver is killed mid-traffic and restarted on its folder", { timeout: 120_000 }, async () => {
  front = await relay();
  await startServer();
  const hs = { url: front.url } as Homeserver;
  const aliceCreds = await register(hs, "alice");
  const bobCreds = await register(hs, "bob");
  const roomId = await directRoom(hs, aliceCreds, bobCreds);
  const alice = await SdkClient.start(hs, aliceCreds, { indexedDB: true });
  const bob = await SdkClient.start(hs, bobCreds, { indexedDB: true });
  clients.push(alice, bob);
  await Promise.all([waitForDeviceKeys(hs, aliceCreds, bobCreds), waitForDeviceKeys(hs, bobCreds, aliceCreds)]);

  // Alice sets up cross-signing, secret storage and a key backup with a recovery key.
  const crypto = alice.client.getCrypto()!;
  const key = await crypto.createRecoveryKeyFromPassphrase();
  alice.secretStorageKey = { key: key.privateKey };
  await crypto.bootstrapCrossSigning({
    setupNewCrossSigning: true,
    authUploadDeviceSigningKeys: (makeRequest) => makeRequest(null).then(() => undefined),
  });
  await crypto.bootstrapSecretStorage({
    createSecretStorageKey: async () => key,
    setupNewSecretStorage: true,
    setupNewKeyBackup: true,
  });
  await crypto.checkKeyBackupAndEnable();
  alice.secretStorageKey = undefined;

  await bob.client.sendTextMessage(roomId, "before the crash");
  await alice.waitForText(roomId, "before the crash");
  const picture = await alice.client.uploadContent(Buffer.from("a small picture"), { type: "image/png", name: "p.png" });
  await alice.client.sendMessage(roomId, { msgtype: "m.image", body: "p.png", url: picture.content_uri } as never);
  await eventually(
    async () => {
      const version = await api(hs, aliceCreds.accessToken, "GET", "/room_keys/version");
      const keys = await api(
        hs,
        aliceCreds.accessToken,
        "GET",
        `/room_keys/keys/${encodeURIComponent(roomId)}?version=${version.json.version}`,
      );
      return Object.keys(keys.json.sessions ?? {}).length > 0;
    },
    "room keys in the backup",
    30_000,
  );

  // Alice sends in a stream; the server is killed once some are acknowledged.
  const acknowledged: string[] = [];
  let stopped = false;
  const sending = (async () => {
    for (let i = 0; !stopped && i < 50; i++) {
      const body = `during ${i}`;
      try {
        await alice.client.sendTextMessage(roomId, body);
        acknowledged.push(body);
      } catch {
        return;
      }
    }
  })();
  await eventually(() => acknowledged.length >= 3, "a few sends acknowledged");
  child!.process.kill("SIGKILL");
  await child!.exited;
  stopped = true;
  await startServer();
  await sending;

  // Bob's running client goes on from its sync token: every acknowledged message arrives, decrypted.
  for (const body of ["before the crash", ...acknowledged]) await bob.waitForText(roomId, body);
  await alice.client.sendTextMessage(roomId, "after the restart");
  await bob.waitForText(roomId, "after the restart");
  const [, server, mediaId] = /^mxc:\/\/([^/]+)\/(.+)$/.exec(picture.content_uri)!;
  const download = await fetch(`${front.url}/_matrix/client/v1/media/download/${server}/${mediaId}`, {
    headers: { Authorization: `Bearer ${bobCreds.accessToken}` },
  });
  expect(Buffer.from(await download.arrayBuffer()).toString()).toBe("a small picture");

  // A new device of alice's signs in and restores the backup with the recovery key.
  const second = await SdkClient.start(hs, await login(hs, aliceCreds, "SECOND"));
  clients.push(second);
  const secondCrypto = second.client.getCrypto()!;
  // The device must know the account's cross-signing keys before it takes their private halves.
  expect(await secondCrypto.userHasCrossSigningKeys(aliceCreds.userId, true)).toBe(true);
  const keyId = (await second.client.secretStorage.getDefaultKeyId())!;
  second.secretStorageKey = { keyId, key: decodeRecoveryKey(key.encodedPrivateKey!) };
  await secondCrypto.bootstrapCrossSigning({});
  await secondCrypto.loadSessionBackupPrivateKeyFromSecretStorage();
  await secondCrypto.checkKeyBackupAndEnable();
  expect((await secondCrypto.restoreKeyBackup()).imported).toBeGreaterThan(0);
  await second.waitForText(roomId, "before the crash");
});
