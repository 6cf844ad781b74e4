// What friends see of you: the presence dot's menu of Available, Quiet, Away and Invisible.

import type { ReactNode } from "react";
import { availabilityOf, type Availability } from "../../store";
import { useApp } from "../hooks";
import { Icon, StatusIcon } from "../icons";

export const AVAILABILITY: readonly { availability: Availability; title: string; note: string | null; glyph: ReactNode }[] = [
  { availability: "available", title: "Available", note: null, glyph: <StatusIcon state="online" size={12} /> },
  // Friends still see your real dot while you are quiet.
  {
    availability: "quiet",
    title: "Quiet",
    note: "no alerts to friends",
    glyph: <Icon name="bellOff" size={12} color="var(--ks-green)" />,
  },
  { availability: "away", title: "Away", note: "until you turn it off", glyph: <StatusIcon state="idle" size={12} /> },
  {
    availability: "invisible",
    title: "Invisible",
    note: "friends see you offline",
    glyph: <StatusIcon state="offline" size={12} />,
  },
];

export function availabilityTitle(availability: Availability): string {
  return AVAILABILITY.find((row) => row.availability === availability)!.title;
}

export function AvailabilityMenu() {
  const [s, , store] = useApp();
  const current = availabilityOf(s.me);
  return (
    <div className="ks-availability-anchor">
      <div className="ks-availability-menu" role="menu" aria-label="What friends see">
        {AVAILABILITY.map((row) => (
          <button
            key={row.availability}
            type="button"
            role="menuitemradio"
            aria-checked={row.availability === current}
            className="ks-plain ks-availability-row"
            onMouseDown={(event) => event.preventDefault()}
            onClick={() => store.setAvailability(row.availability)}
          >
            <span className="ks-presence-col">{row.glyph}</span>
            <span className="ks-availability-title">{row.title}</span>
            {row.note && <span className="ks-availability-note">{row.note}</span>}
            {row.availability === current && (
              <span style={{ marginLeft: "auto", display: "inline-flex" }}>
                <Icon name="check" size={13} color="var(--ks-blue)" />
              </span>
            )}
          </button>
        ))}
      </div>
    </div>
  );
}
