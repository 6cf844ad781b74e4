// The device's end-to-end encryption state, the recovery texts and timings, and the recovery-key clean-up.
// No SDK import: the store and the views use these before the chat module has loaded.

/** The encryption state shown in the island and in Settings. */
export type E2eeState =
  /** The crypto engine did not start in this browser; unencrypted chats still work. */
  | { kind: "off"; reason?: string }
  /** At start, and while the set-up decides. */
  | { kind: "checking" }
  /** The account's first device has just created recovery: the key is shown once. */
  | { kind: "new-key"; recoveryKey: string }
  /** The account has recovery, but this browser is not set up with it. */
  | { kind: "needs-key" }
  /** This device is cross-signed; `backup` says that a key backup is active. */
  | { kind: "ready"; backup: boolean }
  | { kind: "error"; message: string };

export const E2EE_UNAVAILABLE = "Encryption isn't available in this browser.";
export const NOT_A_RECOVERY_KEY = "That isn't a recovery key. Check it and try again.";
export const NO_RECOVERY = "This account doesn't have recovery set up.";
export const WRONG_RECOVERY_KEY = "That recovery key doesn't match this account.";

/**
 * Pauses before the restores that follow a recovery key, each counted from the end of the try before: the
 * newest messages' keys reach the backup some seconds after they arrive.
 */
export const RESTORE_RETRY_MS: readonly number[] = [5000, 10_000, 15_000, 30_000];

/** How long the sign-out wipe waits for the homeserver to sign the device out. */
export const LOGOUT_TIMEOUT_MS = 5000;

/** A pasted recovery key with its blanks, tabs and line breaks removed. */
export function normaliseRecoveryKey(text: string): string {
  return text.replace(/\s+/g, "");
}

/** The sentence of the "error" state; an interactive-auth demand names the flows the homeserver offered. */
export function describeE2eeError(error: unknown): string {
  const flows = authFlows(error);
  if (flows) {
    const listed = flows.map((flow) => flow.join("+")).join(", ");
    return `The homeserver wants interactive auth to upload cross-signing keys (flows: ${listed}).`;
  }
  if (error instanceof Error && error.message) return error.message;
  return String(error);
}

/** The stages of each flow of a 401 answer that asks for interactive authentication. */
function authFlows(error: unknown): string[][] | null {
  if (typeof error !== "object" || error === null) return null;
  const { httpStatus, data } = error as { httpStatus?: unknown; data?: { flows?: unknown } };
  if (httpStatus !== 401 || !Array.isArray(data?.flows)) return null;
  return data.flows.map((flow: { stages?: unknown }) =>
    Array.isArray(flow?.stages) ? flow.stages.filter((stage): stage is string => typeof stage === "string") : [],
  );
}
