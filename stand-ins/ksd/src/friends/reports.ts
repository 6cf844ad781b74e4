// Reports about people (or one of their messages), kept for the moderators.

import type { ReportCategory } from "@ambrel/protocol";
import { randomBase32 } from "../secrets";

export interface Report {
  id: string;
  by: string;
  userId: string;
  category: ReportCategory;
  reason: string;
  roomId?: string;
  eventId?: string;
  at: number;
}

export class Reports {
  private readonly reports: Report[] = [];

  add(report: Omit<Report, "id">): Report {
    const saved = { ...report, id: `r${randomBase32(12)}` };
    this.reports.push(saved);
    return saved;
  }

  save(): Report[] {
    return this.reports;
  }

  load(doc: unknown): void {
    this.reports.splice(0, this.reports.length, ...(doc as Report[]));
  }

  by(userId: string): Report[] {
    return this.reports.filter((r) => r.by === userId);
  }
}
