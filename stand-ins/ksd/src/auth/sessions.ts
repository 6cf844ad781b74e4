// Bearer sessions, one per sign-in of a device: issued as random tokens, kept only as hashes.

import type { Request } from "../http/router";
import { HttpError, unauthorized } from "../http/errors";
import { SecretTable } from "../secrets";

export interface Session {
  userId: string;
  deviceId: string;
  /** "report": the browser extension's session, good only for the live channel's reports. */
  kind: "user" | "report";
  createdAt: number;
}

export interface SessionRef {
  id: string;
  session: Session;
}

export class Sessions {
  private readonly table = new SecretTable<Session>();
  private readonly revokedListeners: Array<(sessionId: string) => void> = [];

  issue(session: Session): { token: string; id: string } {
    return this.table.issue(session);
  }

  /** Called with the id of every session that ends, so its sockets can be closed. */
  onRevoked(listener: (sessionId: string) => void): void {
    this.revokedListeners.push(listener);
  }

  /** The session of a request's Bearer header; 401 "unauthorized" when missing, unknown or ended. */
  require(req: Request, kind: Session["kind"] | "any" = "user"): SessionRef {
    const header = req.headers.authorization;
    const token = typeof header === "string" && header.startsWith("Bearer ") ? header.slice(7).trim() : "";
    const found = token ? this.table.find(token) : undefined;
    if (!found) throw unauthorized();
    if (kind !== "any" && found.value.kind !== kind) {
      throw new HttpError(403, "report_only", "This session can only report status and score.");
    }
    return { id: found.id, session: found.value };
  }

  revoke(id: string): void {
    this.table.delete(id);
    for (const listener of this.revokedListeners) listener(id);
  }

  /** Ends every session that matches (an account's, or one device's). */
  revokeWhere(match: (session: Session) => boolean): void {
    const ids = [...this.table.entries()].filter(([, row]) => match(row.value)).map(([id]) => id);
    for (const id of ids) this.revoke(id);
  }

  /** Whether any session of this device is left. */
  deviceHasSession(userId: string, deviceId: string): boolean {
    for (const [, row] of this.table.entries()) {
      if (row.value.userId === userId && row.value.deviceId === deviceId) return true;
    }
    return false;
  }

  save(): unknown {
    return this.table.save();
  }

  load(doc: unknown): void {
    this.table.load(doc as Parameters<SecretTable<Session>["load"]>[0]);
  }

  get(id: string): Session | undefined {
    return this.table.get(id);
  }

  isLive(id: string): boolean {
    return this.table.has(id);
  }
}
