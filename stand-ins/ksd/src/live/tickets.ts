// One-time tickets that trade a Bearer session for a live socket: good once, within 60 s.

import { SecretTable } from "../secrets";

export const TICKET_TTL_MS = 60_000;

interface Ticket {
  sessionId: string;
  expiresAt: number;
}

export class Tickets {
  private readonly table = new SecretTable<Ticket>();

  constructor(private readonly now: () => number) {}

  issue(sessionId: string): string {
    this.sweep();
    return this.table.issue({ sessionId, expiresAt: this.now() + TICKET_TTL_MS }).token;
  }

  /** The session behind a ticket, used up by this call; undefined when unknown, used or late. */
  redeem(ticket: string): string | undefined {
    const found = this.table.take(ticket);
    if (!found || this.now() >= found.expiresAt) return undefined;
    return found.sessionId;
  }

  private sweep(): void {
    const now = this.now();
    this.table.deleteWhere((t) => now >= t.expiresAt);
  }
}
