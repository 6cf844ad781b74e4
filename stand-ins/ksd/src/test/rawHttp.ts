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

/**
 * Posts a chunked body of `totalBytes` (from one reused buffer, so the sender holds little), stopping
 * when the server answers or closes; resolves with the answer's status (0 when none came).
 */
export function postChunked(url: string, path: string, totalBytes: number): Promise<number> {
  return new Promise((resolve) => {
    const socket = connect(portOf(url), "127.0.0.1");
    const chunk = Buffer.alloc(64 * 1024, 0x20);
    const framed = Buffer.concat([Buffer.from(`${chunk.length.toString(16)}\r\n`), chunk, Buffer.from("\r\n")]);
    let answer = "";
    let sent = 0;
    let finished = false;
    const finish = () => {
      if (finished) return;
      finished = true;
      socket.destroy();
      resolve(statusOf(answer));
    };
    const pump = () => {
      while (!finished && sent < totalBytes) {
        sent += chunk.length;
        if (!socket.write(framed)) return void socket.once("drain", pump);
      }
      if (!finished) socket.write("0\r\n\r\n");
    };
    socket.on("data", (data) => {
      answer += data.toString("latin1");
      if (answer.includes("\r\n\r\n")) finish();
    });
    socket.on("close", finish);
    socket.on("error", finish);
    socket.write(
      `POST ${path} HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n`,
    );
    pump();
  });
}
