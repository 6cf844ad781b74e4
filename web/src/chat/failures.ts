// The SDK's failures as the sentences a person reads: never an address, a room id or an exception's name.
import { ConnectionError, HTTPError } from "matrix-js-sdk";
import { FALLBACK_MESSAGE, OFFLINE_MESSAGE } from "../api";

export const BUSY = "Too much at once. Wait a moment and try again.";
export const TOO_LARGE = "That's too large to send.";
export const SERVER_TROUBLE = "Ambrel's chat server had a problem. Try again in a moment.";
export const EARLIER_NOT_SENT = "An earlier message hasn't sent yet. Retry or delete it first.";

/** What the SDK rejects a send with while an earlier message of the room is not sent. */
const BLOCKED_BY_UNSENT = "Event blocked by other events not yet sent";

function sentence(error: unknown): string | null {
  // A request that never got an answer: offline, refused, cut off.
  if (error instanceof ConnectionError || error instanceof TypeError) return OFFLINE_MESSAGE;
  if (error instanceof HTTPError) {
    const status = error.httpStatus ?? 0;
    if (status === 429) return BUSY;
    if (status === 413) return TOO_LARGE;
    if (status >= 500) return SERVER_TROUBLE;
    return FALLBACK_MESSAGE;
  }
  if (error instanceof Error && error.message === BLOCKED_BY_UNSENT) return EARLIER_NOT_SENT;
  return null;
}

/** The failure as a sentence for the person; the chat's own sentences pass unchanged. */
export function plainFailure(error: unknown): unknown {
  const text = sentence(error);
  return text === null ? error : new Error(text);
}

/** The operation's result, its failure worded by `plainFailure`. */
export function plainly<T>(work: Promise<T>): Promise<T> {
  return work.catch((error: unknown) => {
    throw plainFailure(error);
  });
}
