// Messages per second one sender pushes through the homeserver, each send awaited before the next:
// `tsx bench/sendRate.ts [--disk] [count]` prints one line.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startHomeserver } from "../src/server";
import { api, directRoom, register, REGISTRATION_TOKEN } from "../src/testing/api";

const disk = process.argv.includes("--disk");
const count = Number(process.argv.find((a) => /^\d+$/.test(a)) ?? 2000);
const dataDir = disk ? mkdtempSync(join(tmpdir(), "hs-bench-")) : undefined;
const hs = await startHomeserver({ registrationToken: REGISTRATION_TOKEN, dataDir });
try {
  const ada = await register(hs, "ada");
  const bob = await register(hs, "bob");
  const roomId = encodeURIComponent(await directRoom(hs, ada, bob));
  const started = performance.now();
  for (let i = 0; i < count; i++) {
    const res = await api(hs, ada.accessToken, "PUT", `/rooms/${roomId}/send/m.room.message/t${i}`, {
      msgtype: "m.text",
      body: `message ${i}`,
    });
    if (res.status !== 200) throw new Error(`send ${i}: ${res.status}`);
  }
  const seconds = (performance.now() - started) / 1000;
  process.stdout.write(
    `${disk ? "disk" : "memory"}: ${count} messages in ${seconds.toFixed(2)} s, ${(count / seconds).toFixed(0)} per second\n`,
  );
} finally {
  await hs.close();
  if (dataDir) rmSync(dataDir, { recursive: true, force: true });
}
