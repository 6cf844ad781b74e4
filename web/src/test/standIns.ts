// The server and homeserver stand-ins for stores under test, and waiting until a store's state says so.

import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startHomeserver, type Homeserver } from "@ambrel/homeserver";
import { startKsd, type RunningKsd } from "@ambrel/ksd";
import type { AppStore, State } from "../store";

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

/** Resolves with the first state that satisfies the test, failing after `ms`. */
export function until(store: AppStore, test: (s: State) => boolean, what: string, ms = 5_000): Promise<State> {
  return new Promise((resolve, reject) => {
    const check = () => {
      const s = store.getState();
      if (!test(s)) return;
      stop();
      clearTimeout(timer);
      resolve(s);
    };
    const stop = store.subscribe(check);
    const timer = setTimeout(() => {
      stop();
      reject(new Error("timed out waiting until " + what));
    }, ms);
    check();
  });
}
