// The server and homeserver stand-ins for stores under test, and waiting until a store's state says so.

import { startHomeserver, type Homeserver } from "@ambrel/homeserver";
import { startKsd, type RunningKsd } from "@ambrel/ksd";
import type { AppStore, State } from "../store";

export interface StandIns {
  hs: Homeserver;
  ksd: RunningKsd;
  close(): Promise<void>;
}

/** A homeserver and a server in front of it that signs people in for development. */
export async function startStandIns(registrationToken: string): Promise<StandIns> {
  const hs = await startHomeserver({ registrationToken });
  const ksd = await startKsd({ homeserverUrl: hs.url, registrationToken, dev: true });
  return {
    hs,
    ksd,
    async close() {
      await ksd.close();
      await hs.close();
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
