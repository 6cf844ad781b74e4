// Waiting for a room the client has not registered yet: the server makes a friendship's room and names it to
// both people at once, while each client registers it only once its next sync has been processed.
import { ClientEvent, type MatrixClient, type Room } from "matrix-js-sdk";

/** How long a send waits for a room that the synced client doesn't know yet. */
export const ROOM_WAIT_MS = 20_000;

/** Resolves once the client knows the room, or when the wait is over (the caller checks again). */
export function roomArrival(client: MatrixClient, roomId: string, waitMs: number): Promise<void> {
  if (client.getRoom(roomId)) return Promise.resolve();
  return new Promise((resolve) => {
    const done = () => {
      clearTimeout(timer);
      client.off(ClientEvent.Room, arrived);
      resolve();
    };
    const arrived = (room: Room) => {
      if (room.roomId === roomId) done();
    };
    const timer = setTimeout(done, waitMs);
    client.on(ClientEvent.Room, arrived);
    // The sync may be backing off after an error; the room comes with the next one.
    client.retryImmediately();
  });
}
