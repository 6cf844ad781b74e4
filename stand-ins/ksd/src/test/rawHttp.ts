// Raw HTTP over a TCP socket, for requests no well-behaved client would send: odd targets, huge
// headers, resets in the middle.

import { connect } from "node:net";
import type { Socket } from "node:net";

/** The URL's port on 127.0.0.1. */
function portOf(url: string): number {
  return Number(new URL(url).port);
}

/** Sends the bytes and resolves with all that came back before the server closed (or `waitMs` passed). */
export function rawExchange(url: string, request: string | Buffer, waitMs = 5000): Promise<string> {
  return new Promise((resolve, reject) => {
    const socket = connect(portOf(url), "127.0.0.1");
    const chunks: Buffer[] = [];
    const done = () => {
      clearTimeout(timer);
      socket.destroy();
      resolve(Buffer.concat(chunks).toString("latin1"));
    };
    const timer = setTimeout(done, waitMs);
    socket.on("data", (chunk) => chunks.push(chunk));
    socket.on("end", done);
    socket.on("close", done);
    socket.on("error", (err) => (chunks.length > 0 ? done() : reject(err)));
    socket.write(request);
  });
}

/** The status code of a raw answer ("HTTP/1.1 400 Bad Request..."), or 0 when none came. */
export function statusOf(answer: string): number {
  return Number(/^HTTP\/1\.1 (\d{3})/.exec(answer)?.[1] ?? 0);
}

/** A GET of the target as sent, unchanged. */
export function rawGet(url: string, target: string, headers = ""): Promise<string> {
  return rawExchange(url, `GET ${target} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n${headers}\r\n`);
}

/** Opens a connection, sends the bytes and resets the connection at once, without reading an answer. */
export function sendAndReset(url: string, request: string): Promise<void> {
  return new Promise((resolve) => {
    const socket: Socket = connect(portOf(url), "127.0.0.1", () => {
      socket.write(request, () => {
        socket.resetAndDestroy();
        resolve();
      });
    });
    socket.on("error", () => resolve());
  });
}
