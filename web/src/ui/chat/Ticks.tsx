// The ticks under your own messages: one when sent, two when delivered, two blue ones when read.

export type TickState = "sent" | "delivered" | "read";

const NAMES: Record<TickState, string> = { sent: "Sent", delivered: "Delivered", read: "Read" };

export function Ticks({ state }: { state: TickState }) {
  return (
    <svg
      className={state === "read" ? "ks-ticks ks-read" : "ks-ticks"}
      width={14}
      height={9}
      viewBox="0 0 17 10"
      role="img"
      aria-label={NAMES[state]}
      fill="none"
      stroke="currentColor"
      strokeWidth={1.6}
      strokeLinecap="round"
      strokeLinejoin="round"
    >
      <path d="M1 5.5 4 8.5 10 1.5" />
      {state !== "sent" && <path d="M7 7l1.5 1.5 6-7" />}
    </svg>
  );
}
