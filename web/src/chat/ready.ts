// When the chat can act on a room: a client, the room known to it, the first sync done, and crypto where needed.
import type { MatrixClient, Room } from "matrix-js-sdk";

export const STILL_CONNECTING = "Still connecting to chat. Try again in a moment.";
export const NO_ENCRYPTION = "Encryption didn't start in this browser, so this chat can't send. Reload the page and try again.";

/** A send refused before anything of it showed in the chat: no bubble, nothing to retry. */
export class SendRefused extends Error {}

/** The client and the room to send into, or an error with the sentence the person sees. */
export function requireRoom(
  client: MatrixClient | null,
  prepared: boolean,
  roomId: string,
): { client: MatrixClient; room: Room } {
  const room = client?.getRoom(roomId);
  if (!client || !room || !prepared) throw new SendRefused(STILL_CONNECTING);
  if (room.hasEncryptionStateEvent() && !client.getCrypto()) throw new SendRefused(NO_ENCRYPTION);
  return { client, room };
}
