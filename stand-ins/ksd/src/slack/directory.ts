// The stand-in Slack: each account's own workspace, whose members are the other people on Ambrel
// who can be found and a fixed set of colleagues who are not on it yet.

import { createHash } from "node:crypto";
import type { Account } from "../model/accounts";

export interface Workspace {
  id: string;
  name: string;
}

/** A workspace member who is not on Ambrel. */
export interface Colleague {
  slackId: string;
  name: string;
  email: string;
  /** From another organisation, through Slack Connect. */
  external: boolean;
}

const COLLEAGUES: Array<[name: string, external: boolean]> = [
  ["Grace Hopper", false],
  ["Alan Turing", false],
  ["Katherine Johnson", false],
  ["Edsger Dijkstra", false],
  ["Barbara Liskov", false],
  ["Ken Thompson", false],
  ["Radia Perlman", true],
  ["Donald Knuth", true],
];

const digest = (text: string, length: number) => createHash("sha256").update(text).digest("hex").slice(0, length).toUpperCase();

export function workspaceOf(account: Account): Workspace {
  const first = account.displayName.trim().split(/\s+/)[0] || "Ambrel";
  return { id: `T${digest(account.id, 8)}`, name: `${first}'s workspace` };
}

export function colleaguesOf(workspace: Workspace): Colleague[] {
  const domain = `${workspace.id.toLowerCase()}.example`;
  return COLLEAGUES.map(([name, external], i) => ({
    slackId: `U${digest(`${workspace.id} ${i}`, 8)}`,
    name,
    email: `${name.toLowerCase().replace(/\s+/g, ".")}@${external ? `partner-${domain}` : domain}`,
    external,
  }));
}
