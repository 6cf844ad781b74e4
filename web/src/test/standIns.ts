// The server and homeserver stand-ins for stores under test.

import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startHomeserver, type Homeserver } from "@ambrel/homeserver";
import { startKsd, type RunningKsd } from "@ambrel/ksd";

export { until } from "./until";

export interface StandIns {
  hs: Homeserver;
  ksd: RunningKsd;
  close(): Promise<void>;
}

/**
 * A homeserver and a server in front of it that signs people in for development; with
 * STAND_INS_ON_DISK=1 in the environment the homeserver keeps its data in a temporary folder (to
 * measure what the disk costs).
 */
export async function startStandIns(registrationToken: string, server: { webOrigins?: string[] } = {}): Promise<StandIns> {
  const dataDir = process.env.STAND_INS_ON_DISK === "1" ? mkdtempSync(join(tmpdir(), "stand-ins-")) : undefined;
  const hs = await startHomeserver({ registrationToken, dataDir });
  const ksd = await startKsd({ homeserverUrl: hs.url, registrationToken, dev: true, ...server });
  return {
    hs,
    ksd,
    async close() {
      await ksd.close();
      await hs.close();
      if (dataDir) rmSync(dataDir, { recursive: true, force: true });
    },
  };
}
