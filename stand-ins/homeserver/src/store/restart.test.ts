// The homeserver keeps its data: killed in the middle of traffic and started again on the same
// folder, it has everything it acknowledged, and the clients' tokens and positions still work.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import type { Homeserver } from "../server";
import { api, directRoom, login, register, REGISTRATION_TOKEN, type Credentials } from "../testing/api";
import { startChild, type ChildProcessServer } from "../../../ksd/src/test/child";
import { openDatabase, SCHEMA_VERSION } from "./database";

const folders: string[] = [];
const children: ChildProcessServer[] = [];
afterEach(() => {
  for (const child of children.splice(0)) child.process.kill("SIGKILL");
  for (const folder of folders.splice(0)) rmSync(folder, { recursive: true, force: true });
});

function dataFolder(): string {
  const folder = mkdtempSync(join(tmpdir(), "hs-data-"));
  folders.push(folder);
  return folder;
}

async function start(dataDir: string): Promise<Homeserver> {
  const args = ["--port", "0", "--data-dir", dataDir];
  const child = await startChild(new URL("../..", import.meta.url), args, { HOMESERVER_REGISTRATION_TOKEN: REGISTRATION_TOKEN });
  children.push(child);
  return { url: child.url } as Homeserver;
}

async function kill(): Promise<void> {
  const child = children.pop()!;
  child.process.kill("SIGKILL");
  await child.exited;
}

const path = (id: string) => encodeURIComponent(id);

describe("a restart on the same data folder", () => {
  it(
    "after SIGKILL in the middle of sends, keeps every acknowledged write and the clients go on",
    { timeout: 90_000 },
    async () => {
      const dataDir = dataFolder();
      let hs = await start(dataDir);
      const ada = await register(hs, "ada");
      const bob = await register(hs, "bob");
      const roomId = await directRoom(hs, ada, bob);
      const bobSince = (await api(hs, bob.accessToken, "GET", "/sync")).json.next_batch as string;

      await api(hs, ada.accessToken, "POST", "/keys/upload", {
        one_time_keys: { "signed_curve25519:AAAA": { key: "k1" }, "signed_curve25519:AAAB": { key: "k2" } },
      });
      await api(hs, ada.accessToken, "PUT", `/user/${path(ada.userId)}/account_data/m.direct`, { [bob.userId]: [roomId] });
      await api(hs, ada.accessToken, "PUT", `/sendToDevice/m.room_key_request/t1`, {
        messages: { [bob.userId]: { FIRST: { hello: 1 } } },
      });
      const version = (
        await api(hs, ada.accessToken, "POST", "/room_keys/version", {
          algorithm: "m.megolm_backup.v1.curve25519-aes-sha2",
          auth_data: { public_key: "pk" },
        })
      ).json.version as string;
      const backedUp = { first_message_index: 0, forwarded_count: 0, is_verified: true, session_data: { ciphertext: "c" } };
      await api(hs, ada.accessToken, "PUT", `/room_keys/keys?version=${version}`, {
        rooms: { [roomId]: { sessions: { s1: backedUp } } },
      });
      const upload = await fetch(`${hs.url}/_matrix/media/v3/upload?filename=a.png`, {
        method: "POST",
        headers: { Authorization: `Bearer ${ada.accessToken}`, "Content-Type": "image/png" },
        body: Buffer.from("picture bytes"),
      });
      const mxc = ((await upload.json()) as { content_uri: string }).content_uri;

      // A stream of sends, killed part way: every send answered 200 must be there afterwards.
      const acknowledged: string[] = [];
      const sending = (async () => {
        for (let i = 0; i < 400; i++) {
          const res = await api(hs, ada.accessToken, "PUT", `/rooms/${path(roomId)}/send/m.room.message/m${i}`, {
            body: `m${i}`,
          }).catch(() => undefined);
          if (res?.status !== 200) return;
          acknowledged.push(res.json.event_id as string);
        }
      })();
      while (acknowledged.length < 20) await new Promise((resolve) => setTimeout(resolve, 5));
      await kill();
      await sending;

      hs = await start(dataDir);
      // Sign-in with the old token and the password both work.
      expect((await api(hs, ada.accessToken, "GET", "/account/whoami")).json.user_id).toBe(ada.userId);
      const again: Credentials = await login(hs, bob, "SECOND");
      expect(again.userId).toBe(bob.userId);

      // Bob's sync from before the restart goes on from his token, with every acknowledged message.
      const sync = await api(
        hs,
        bob.accessToken,
        "GET",
        `/sync?since=${bobSince}&filter=${encodeURIComponent('{"room":{"timeline":{"limit":1000}}}')}`,
      );
      expect(sync.status).toBe(200);
      const timeline = sync.json.rooms.join[roomId].timeline.events as { event_id: string }[];
      const ids = new Set(timeline.map((e) => e.event_id));
      expect(acknowledged.filter((id) => !ids.has(id))).toEqual([]);
      expect(sync.json.to_device.events).toEqual([
        expect.objectContaining({ type: "m.room_key_request", content: { hello: 1 } }),
      ]);

      // Nothing is handed out twice: a new message gets a new position after the old ones.
      const next = await api(hs, ada.accessToken, "PUT", `/rooms/${path(roomId)}/send/m.room.message/after`, { body: "after" });
      expect(next.status).toBe(200);
      const later = await api(hs, bob.accessToken, "GET", `/sync?since=${sync.json.next_batch}`);
      expect(later.json.rooms.join[roomId].timeline.events.map((e: { event_id: string }) => e.event_id)).toEqual([
        next.json.event_id,
      ]);

      // Keys, account data, backup and media are all there.
      const claim = await api(hs, bob.accessToken, "POST", "/keys/claim", {
        one_time_keys: { [ada.userId]: { FIRST: "signed_curve25519" } },
      });
      expect(Object.keys(claim.json.one_time_keys[ada.userId].FIRST)).toEqual(["signed_curve25519:AAAA"]);
      expect((await api(hs, ada.accessToken, "GET", `/user/${path(ada.userId)}/account_data/m.direct`)).json).toEqual({
        [bob.userId]: [roomId],
      });
      const keys = await api(hs, ada.accessToken, "GET", `/room_keys/keys?version=${version}`);
      expect(keys.json.rooms[roomId].sessions.s1).toEqual(backedUp);
      const [, serverName, mediaId] = /^mxc:\/\/([^/]+)\/(.+)$/.exec(mxc)!;
      const download = await fetch(`${hs.url}/_matrix/client/v1/media/download/${serverName}/${mediaId}`, {
        headers: { Authorization: `Bearer ${bob.accessToken}` },
      });
      expect(Buffer.from(await download.arrayBuffer()).toString()).toBe("picture bytes");
    },
  );

  it("refuses a database from a newer version, leaving it as it was", { timeout: 60_000 }, async () => {
    const dataDir = dataFolder();
    const db = openDatabase(join(dataDir, "homeserver.sqlite"));
    db.exec(`PRAGMA user_version = ${SCHEMA_VERSION + 1}`);
    db.close();
    await expect(start(dataDir)).rejects.toThrow(/can't start: .*newer homeserver/);
    const reopened = openDatabaseVersion(join(dataDir, "homeserver.sqlite"));
    expect(reopened).toBe(SCHEMA_VERSION + 1);
  });
});

/** The schema version of a database file, read without migrating it. */
function openDatabaseVersion(file: string): number {
  const { DatabaseSync } = process.getBuiltinModule("node:sqlite");
  const db = new DatabaseSync(file, { readOnly: true });
  const { user_version: version } = db.prepare("PRAGMA user_version").get() as { user_version: number };
  db.close();
  return version;
}
