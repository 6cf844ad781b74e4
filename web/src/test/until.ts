// Waiting until a store's state says so, in Node and in the browser alike.

import type { AppStore, State } from "../store";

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
