// The texts under a bubble: its time, and the progress of a message still sending.

function sameDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/** The local time in hours and minutes; for a message not sent today, the month and day before it. */
export function messageTime(ts: number, now: number = Date.now(), locale?: string): string {
  const at = new Date(ts);
  const time = at.toLocaleTimeString(locale, { hour: "numeric", minute: "2-digit" });
  if (sameDay(at, new Date(now))) return time;
  return `${at.toLocaleDateString(locale, { month: "short", day: "numeric" })}, ${time}`;
}

/** "Sending…", with the upload's whole percentage while it is under way. */
export function sendingText(progress: number | undefined): string {
  if (progress === undefined || progress <= 0 || progress >= 1) return "Sending…";
  return `Sending… ${Math.round(progress * 100)}%`;
}
