// Waiting, before a message is encrypted, until everyone it is for has a device to read it with. A friend who has
// just signed up has none until their page publishes its keys, and a message encrypted before then is for no
// device of theirs: it could never be read.
import type { MatrixClient, Room } from "matrix-js-sdk";
import { CryptoEvent } from "matrix-js-sdk/lib/crypto-api/index.js";

/** Whether another member of the room has no device with keys yet. */
async function someoneWithoutDevice(client: MatrixClient, room: Room, me: string): Promise<boolean> {
  const crypto = client.getCrypto();
  if (!crypto) return false;
  const members = await room.getEncryptionTargetMembers();
  const others = members.map((member) => member.userId).filter((userId) => userId !== me);
  if (others.length === 0) return false;
  const devices = await crypto.getUserDeviceInfo(others, true);
  return others.some((userId) => (devices.get(userId)?.size ?? 0) === 0);
}

/**
 * Resolves once every other member of the encrypted room has a device, checking again whenever the crypto's
 * device-list tracking has news. A failed check lets the send go on: the SDK then encrypts as it always does.
 */
export async function recipientsReady(client: MatrixClient, room: Room, me: string): Promise<void> {
  const waiting = () => someoneWithoutDevice(client, room, me).catch(() => false);
  if (!(await waiting())) return;
  await new Promise<void>((resolve) => {
    const check = () =>
      void waiting().then((still) => {
        if (still) return;
        client.off(CryptoEvent.DevicesUpdated, check);
        resolve();
      });
    client.on(CryptoEvent.DevicesUpdated, check);
    // The device may have come between the first look and listening.
    check();
  });
}
