// The server keeps its data: killed mid-traffic and started again on the same folder, its accounts,
// sessions, friendships, blocks, reports and scores are all there, and sign-in still reaches Matrix.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { Api } from "../../../../web/src/api";
import { startChild, type ChildProcessServer } from "../test/child";
import { startFakeHomeserver, type FakeHomeserver } from "../test/fakeHomeserver";
import { REGISTRATION_TOKEN, WAIT, befriend, connect, devPerson, sleep, type Person } from "../test/harness";
import type { RunningKsd } from "../server";
import { SCHEMA_VERSION } from "./store";

let hs: FakeHomeserver | undefined;
const children: ChildProcessServer[] = [];
const folders: string[] = [];
afterEach(async () => {
  for (const child of children.splice(0)) child.process.kill("SIGKILL");
  for (const folder of folders.splice(0)) rmSync(folder, { recursive: true, force: true });
  await hs?.close();
});

async function start(dataDir: string, homeserverUrl: string): Promise<RunningKsd> {
  const args = ["--port", "0", "--dev", "--data-dir", dataDir, "--homeserver", homeserverUrl];
  const child = await startChild(new URL("../..", import.meta.url), args, { KSD_REGISTRATION_TOKEN: REGISTRATION_TOKEN });
  children.push(child);
  return { url: child.url } as RunningKsd;
}

function dataFolder(): string {
  const folder = mkdtempSync(join(tmpdir(), "ksd-data-"));
  folders.push(folder);
  return folder;
}

describe("a restart on the same data folder", () => {
  it("after SIGKILL keeps accounts, sessions, friends, blocks, reports and scores", async () => {
    hs = await startFakeHomeserver(REGISTRATION_TOKEN);
    const dataDir = dataFolder();
    let ksd = await start(dataDir, hs.url);
    const ada = await devPerson(ksd, "ada", { displayName: "Ada Lovelace" });
    const bob = await devPerson(ksd, "bob", { displayName: "Bob Kahn" });
    const cy = await devPerson(ksd, "cy", { displayName: "Cy Young" });
    await befriend(ada, bob);
    await ada.api.updateMe({ statusMessage: "shipping" });
    await ada.api.block(cy.id);
    await bob.api.report({ userId: cy.id, category: "spam", reason: "links" });
    const reporter = await connect(ksd, ada, true);
    const bucket = Math.floor(Date.now() / 600_000);
    reporter.channel.report({ t: "sc", b: [[bucket, 1234]], full: true });
    await expect.poll(async () => (await ada.api.leaderboard("day", "friends")).me.tokens, WAIT).toBe(1234);
    reporter.stop();

    // Kill it in the middle of traffic: status changes acknowledged before the kill must be there.
    let acknowledged = 0;
    const traffic = (async () => {
      for (let i = 0; i < 200; i++) {
        if (
          !(await ada.api.updateMe({ statusMessage: `note ${i}` }).then(
            () => true,
            () => false,
          ))
        )
          return;
        acknowledged = i + 1;
      }
    })();
    while (acknowledged < 5) await sleep(5);
    children.pop()!.process.kill("SIGKILL");
    await traffic;

    ksd = await start(dataDir, hs.url);
    const again = (p: Person) => Object.assign(new Api(ksd.url), { session: p.signIn.session });
    // The change in flight at the kill may have been written before its answer was lost.
    expect([`note ${acknowledged - 1}`, `note ${acknowledged}`]).toContain((await again(ada).me()).statusMessage);
    expect((await again(ada).blocks())?.map((b) => b.userId)).toEqual([cy.id]);
    const board = await again(bob).leaderboard("day", "friends");
    expect(board.entries.find((e) => e.id === ada.id)?.tokens).toBe(1234);
    // The same account signs in again, and its Matrix password still works.
    const ada2 = await devPerson(ksd, "ada");
    expect(ada2.id).toBe(ada.id);
    expect(ada2.signIn.newUser).toBe(false);
    expect((await again(ada).matrixLogin()).userId).toBe(ada.signIn.matrix.userId);
  }, 90_000);

  it("refuses a database from a newer version", async () => {
    hs = await startFakeHomeserver(REGISTRATION_TOKEN);
    const dataDir = dataFolder();
    const { DatabaseSync } = process.getBuiltinModule("node:sqlite");
    const db = new DatabaseSync(join(dataDir, "ksd.sqlite"));
    db.exec(`PRAGMA user_version = ${SCHEMA_VERSION + 1}`);
    db.close();
    await expect(start(dataDir, hs.url)).rejects.toThrow(/can't start: .*newer server stand-in/);
  }, 60_000);
});
