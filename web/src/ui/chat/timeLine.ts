// The texts under a bubble: its time, and the progress of a message still sending.

function sameDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/** Formatters are costly to make: one of each per locale, kept for the page's life. */
const formatters = new Map<string, { time: Intl.DateTimeFormat; day: Intl.DateTimeFormat }>();

function formattersFor(locale: string | undefined) {
  const key = locale ?? "";
  let kept = formatters.get(key);
  if (kept === undefined) {
    kept = {
      time: new Intl.DateTimeFormat(locale, { hour: "numeric", minute: "2-digit" }),
      day: new Intl.DateTimeFormat(locale, { month: "short", day: "numeric" }),
    };
    formatters.set(key, kept);
  }
  return kept;
}

/** The local time in hours and minutes; for a message not sent today, the month and day before it. */
export function messageTime(ts: number, now: number = Date.now(), locale?: string): string {
  const at = new Date(ts);
  const { time, day } = formattersFor(locale);
  const clock = time.format(at);
  if (sameDay(at, new Date(now))) return clock;
  return `${day.format(at)}, ${clock}`;
}

/** "Sending…", with the upload's whole percentage while it is under way. */
export function sendingText(progress: number | undefined): string {
  if (progress === undefined || progress <= 0 || progress >= 1) return "Sending…";
  return `Sending… ${Math.round(progress * 100)}%`;
}
