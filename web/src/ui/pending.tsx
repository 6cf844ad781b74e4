// Visible stand-ins for the views that later work builds (chat, screens, messenger, recording row).

import type { ReactNode } from "react";
import { useReportedHeight } from "./useHeight";

function Pending({ name, children }: { name: string; children?: ReactNode }) {
  return (
    <div data-pending={name} style={{ padding: 16, color: "var(--ks-grey)", fontSize: 12 }}>
      {name}
      {children}
    </div>
  );
}

/** A stand-in that reports its height like the measured screens do. */
function MeasuredPending({ name, onHeight }: { name: string; onHeight?: (height: number) => void }) {
  const ref = useReportedHeight<HTMLDivElement>(onHeight);
  return (
    <div ref={ref}>
      <Pending name={name} />
    </div>
  );
}

export { ChatView } from "./chat/ChatView";

export function RecoveryNew() {
  return <Pending name="Recovery key" />;
}

export function RecoveryEnter() {
  return <Pending name="Enter recovery key" />;
}

export function Settings({ onHeight }: { onHeight?: (height: number) => void; pane?: boolean }) {
  return <MeasuredPending name="Settings" onHeight={onHeight} />;
}

export function Leaderboard({ onHeight }: { onHeight?: (height: number) => void; pane?: boolean }) {
  return <MeasuredPending name="Leaderboard" onHeight={onHeight} />;
}

export function AlertRecording(_props: { friendId: string }) {
  return <Pending name="Recording" />;
}
