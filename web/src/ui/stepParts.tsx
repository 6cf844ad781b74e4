// Pieces the first-run screens share: the title block and the nudgers' names.

import type { ReactNode } from "react";
import type { Nudger } from "@ambrel/protocol";
import { Fmt } from "../game";
import { nameList } from "../nudges";

/** The first names of nudgers, as one list, in the server's order. */
export function nudgerNames(nudgers: readonly string[]): string {
  return nameList(nudgers.map((name) => Fmt.firstName(name)));
}

/** "<names> challenged you ⚡ You're friends now." for the nudgers who are friends, else null. */
export function nudgedLine(nudgers: readonly Nudger[]): string | null {
  const friends = nudgers.filter((n) => n.status === "friends").map((n) => n.displayName);
  return friends.length > 0 ? `${nudgerNames(friends)} challenged you ⚡ You're friends now.` : null;
}

export function TitleBlock({ title, subtitle }: { title: ReactNode; subtitle?: ReactNode }) {
  return (
    <div>
      <h2 className="ks-title">{title}</h2>
      {subtitle !== undefined && subtitle !== null && <p className="ks-subtitle">{subtitle}</p>}
    </div>
  );
}
