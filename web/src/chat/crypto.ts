// Starting the Matrix client's end-to-end encryption engine, with its key store named per user and device.
import type { MatrixClient } from "matrix-js-sdk";

export { cryptoPrefix } from "../cryptoStore";

const TRIES = 3;
const RETRY_STEP_MS = 200;

function errorText(error: unknown): string {
  return error instanceof Error && error.message ? error.message : String(error);
}

/**
 * Starts the crypto engine, trying up to three times (200 ms, then 400 ms after a failure): tabs that start
 * the same new device at once race on creating its database, which opens a moment later. No further try once
 * `stillCurrent` says the client was stopped or replaced. Resolves to null on success, else the last error.
 */
export async function startCrypto(
  client: MatrixClient,
  options: { useIndexedDB: boolean; prefix: string },
  stillCurrent: () => boolean,
): Promise<string | null> {
  for (let attempt = 1; ; attempt++) {
    try {
      await client.initRustCrypto({ useIndexedDB: options.useIndexedDB, cryptoDatabasePrefix: options.prefix });
      return null;
    } catch (error) {
      if (attempt === TRIES || !stillCurrent()) return errorText(error);
      await new Promise((resolve) => setTimeout(resolve, RETRY_STEP_MS * attempt));
      if (!stillCurrent()) return errorText(error);
    }
  }
}
