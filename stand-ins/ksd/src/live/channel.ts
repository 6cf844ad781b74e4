// The live channel at "/v1/live": the upgrade with a one-time ticket, the hello, and every frame a
// client sends, refused with an "error" frame when malformed.

import type { IncomingMessage } from "node:http";
import type { Duplex } from "node:stream";
import { WebSocketServer } from "ws";
import type { RawData, WebSocket } from "ws";
import { requestTarget } from "@ambrel/protocol";
import type { ClientMsg } from "@ambrel/protocol";
import type { Accounts } from "../model/accounts";
import type { Sessions } from "../auth/sessions";
import type { Graph } from "../friends/graph";
import type { People } from "../people";
import type { Tickets } from "./tickets";
import type { Presence } from "./presence";
import { CLOSE_SESSION_ENDED, CLOSE_SILENT } from "./hub";
import type { Conn, Hub } from "./hub";
import { parseClientFrame } from "./frames";

export const MAX_FRAME_BYTES = 64 * 1024;
/** The standard close code for a server that is going away. */
const CLOSE_GOING_AWAY = 1001;
/** How long a socket has to answer the closing handshake before it is cut. */
const CLOSE_WAIT_MS = 1000;
/** A delivery point may run ahead of our clock by this much (the homeserver's clock), no more. */
const DELIVERED_LEAD_MS = 5 * 60_000;

export interface ChannelDeps {
  accounts: Accounts;
  sessions: Sessions;
  tickets: Tickets;
  graph: Graph;
  hub: Hub;
  presence: Presence;
  people: People;
  now: () => number;
  /** Sockets silent for longer are dropped (clients ping every 25 s). */
  silentMs: number;
  /** Commits what a frame changed (a score). */
  commit: () => void;
}

export class LiveChannel {
  private readonly wss = new WebSocketServer({ noServer: true, maxPayload: MAX_FRAME_BYTES });
  private readonly reaper: NodeJS.Timeout;

  constructor(private readonly deps: ChannelDeps) {
    deps.sessions.onRevoked((sessionId) =>
      deps.hub.closeWhere((c) => c.sessionId === sessionId, CLOSE_SESSION_ENDED, "signed out"),
    );
    this.reaper = setInterval(() => this.reap(), Math.min(15_000, deps.silentMs));
    this.reaper.unref();
  }

  /** Takes an HTTP upgrade; anything but a good ticket on "/v1/live" is refused before the handshake. */
  upgrade(req: IncomingMessage, socket: Duplex, head: Buffer): void {
    // The HTTP server lets go of an upgraded socket: a client's reset must end this socket, never the process.
    socket.on("error", () => socket.destroy());
    const refuse = (status: string) => {
      socket.end(`HTTP/1.1 ${status}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
    };
    const target = requestTarget(req.url);
    if (!target) return refuse("400 Bad Request");
    if (target.path !== "/v1/live") return refuse("404 Not Found");
    const sessionId = this.deps.tickets.redeem(target.query.get("ticket") ?? "");
    const session = sessionId === undefined ? undefined : this.deps.sessions.get(sessionId);
    const account = session && this.deps.accounts.get(session.userId);
    const device = account && session && account.devices.get(session.deviceId);
    if (!sessionId || !session || !account || !device) return refuse("401 Unauthorized");
    this.wss.handleUpgrade(req, socket, head, (ws) => {
      if (!this.deps.sessions.isLive(sessionId)) {
        ws.close(CLOSE_SESSION_ENDED, "signed out");
        return;
      }
      const conn: Conn = {
        ws,
        userId: account.id,
        deviceId: device.id,
        sessionId,
        kind: session.kind,
        interest: "summary",
        lastFrameAt: this.deps.now(),
      };
      this.open(conn, ws);
    });
  }

  /** Says goodbye (1001, going away) to every socket and waits a moment for each to answer. */
  async close(): Promise<void> {
    clearInterval(this.reaper);
    const sockets = [...this.wss.clients];
    const gone = sockets.map((ws) => new Promise<void>((resolve) => ws.once("close", () => resolve())));
    for (const ws of sockets) ws.close(CLOSE_GOING_AWAY, "server stopping");
    const late = setTimeout(() => sockets.forEach((ws) => ws.terminate()), CLOSE_WAIT_MS);
    await Promise.all(gone);
    clearTimeout(late);
    this.wss.close();
  }

  private open(conn: Conn, ws: WebSocket): void {
    const { hub, presence, people, accounts } = this.deps;
    const account = accounts.get(conn.userId)!;
    const device = account.devices.get(conn.deviceId)!;
    hub.send(conn, people.hello(account, conn.deviceId, conn.kind === "report"));
    hub.add(conn);
    presence.connected(account, device);
    ws.on("message", (data: RawData, isBinary: boolean) => {
      conn.lastFrameAt = this.deps.now();
      if (isBinary) return hub.send(conn, { t: "error", error: "bad_frame" });
      const parsed = parseClientFrame(data.toString());
      if (!parsed.ok) return hub.send(conn, { t: "error", error: "bad_frame" });
      this.onFrame(conn, parsed.frame);
      this.deps.commit();
    });
    ws.on("close", () => {
      hub.remove(conn);
      const owner = accounts.get(conn.userId);
      const dev = owner?.devices.get(conn.deviceId);
      if (owner && dev) presence.disconnected(owner, dev);
    });
    ws.on("error", () => ws.terminate());
  }

  private onFrame(conn: Conn, frame: ClientMsg): void {
    const { hub, presence, accounts } = this.deps;
    const account = accounts.get(conn.userId);
    const device = account?.devices.get(conn.deviceId);
    if (!account || !device) return;
    switch (frame.t) {
      case "ping":
        return hub.send(conn, { t: "pong" });
      case "st": {
        const { t: _t, ...status } = frame;
        return presence.reportStatus(account, device, status);
      }
      case "sc":
        return presence.reportScore(account, device, frame.b, frame.full === true);
      case "interest":
        conn.interest = frame.level;
        return;
      case "dl":
        if (conn.kind === "user") this.delivered(conn.userId, frame.d);
        return;
    }
  }

  /** The reader's clients have their friends' messages this far: each friend hears it, forward only. */
  private delivered(reader: string, points: Array<[string, number]>): void {
    const limit = this.deps.now() + DELIVERED_LEAD_MS;
    for (const [roomId, ts] of points) {
      const friend = this.deps.graph.friendInRoom(reader, roomId);
      if (!friend || ts > limit) continue;
      if (this.deps.graph.deliver(reader, roomId, ts)) this.deps.hub.toUser(friend, { t: "dl", id: reader, ts });
    }
  }

  private reap(): void {
    const cutoff = this.deps.now() - this.deps.silentMs;
    this.deps.hub.closeWhere((c) => c.lastFrameAt < cutoff, CLOSE_SILENT, "silent");
  }
}
