// What the store uses of end-to-end encryption on this device: its state and the asking key pair's store.

/** End-to-end encryption on this device. */
export type E2eeState =
  | { kind: "off"; reason?: string }
  | { kind: "checking" }
  | { kind: "new-key"; recoveryKey: string }
  | { kind: "needs-key" }
  | { kind: "ready"; backup: boolean }
  | { kind: "error"; message: string };

/** The asking device's key pair for the key hand-off. */
export interface Asker {
  pub: string;
  jwk: JsonWebKey;
}

/** Keeps this device's asking key pair per Matrix user id and device id. */
export interface AskerStore {
  load(userId: string, deviceId: string): Asker | null;
  save(userId: string, deviceId: string, asker: Asker): void;
  clear(userId: string, deviceId: string): void;
}
