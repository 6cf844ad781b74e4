// The open live sockets: who they belong to, what each wants to hear, and sending to them.

import type { WebSocket } from "ws";
import type { Interest, ServerMsg } from "@ambrel/protocol";

export interface Conn {
  ws: WebSocket;
  userId: string;
  deviceId: string;
  sessionId: string;
  /** "report": the extension's report-only socket, which hears nothing but its hello and pongs. */
  kind: "user" | "report";
  interest: Interest;
  lastFrameAt: number;
}

/** Close codes of our own (the 4000 range is the application's). */
export const CLOSE_SESSION_ENDED = 4001;
export const CLOSE_ACCOUNT_DELETED = 4002;
export const CLOSE_SILENT = 4003;

export interface SendOptions {
  /** Leave out the sockets of this device (the one whose request caused the frame). */
  exceptDevice?: string;
  /** Only sockets whose interest is "full". */
  fullOnly?: boolean;
  /** Only the sockets of this device. */
  onlyDevice?: string;
}

export class Hub {
  private readonly byUser = new Map<string, Set<Conn>>();

  add(conn: Conn): void {
    let set = this.byUser.get(conn.userId);
    if (!set) this.byUser.set(conn.userId, (set = new Set()));
    set.add(conn);
  }

  remove(conn: Conn): void {
    const set = this.byUser.get(conn.userId);
    set?.delete(conn);
    if (set?.size === 0) this.byUser.delete(conn.userId);
  }

  send(conn: Conn, frame: ServerMsg): void {
    if (conn.ws.readyState === conn.ws.OPEN) conn.ws.send(JSON.stringify(frame));
  }

  /** Sends to a person's own (non-report) sockets. */
  toUser(userId: string, frame: ServerMsg, options: SendOptions = {}): void {
    for (const conn of this.byUser.get(userId) ?? []) {
      if (conn.kind !== "user") continue;
      if (options.exceptDevice !== undefined && conn.deviceId === options.exceptDevice) continue;
      if (options.fullOnly && conn.interest !== "full") continue;
      if (options.onlyDevice !== undefined && conn.deviceId !== options.onlyDevice) continue;
      this.send(conn, frame);
    }
  }

  toUsers(userIds: Iterable<string>, frame: ServerMsg, options: SendOptions = {}): void {
    for (const id of userIds) this.toUser(id, frame, options);
  }

  closeWhere(match: (conn: Conn) => boolean, code: number, reason: string, last?: ServerMsg): void {
    for (const set of this.byUser.values()) {
      for (const conn of set) {
        if (!match(conn)) continue;
        if (last) this.send(conn, last);
        conn.ws.close(code, reason);
      }
    }
  }

  all(): Conn[] {
    return [...this.byUser.values()].flatMap((set) => [...set]);
  }
}
