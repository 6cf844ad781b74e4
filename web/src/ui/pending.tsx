// Visible stand-ins for the views that later work builds (chat, screens, messenger, recording row).

import type { ReactNode } from "react";

function Pending({ name, children }: { name: string; children?: ReactNode }) {
  return (
    <div data-pending={name} style={{ padding: 16, color: "var(--ks-grey)", fontSize: 12 }}>
      {name}
      {children}
    </div>
  );
}

export function ChatView(_props: { island?: boolean; pane?: boolean }) {
  return <Pending name="Chat" />;
}

export function RecoveryNew() {
  return <Pending name="Recovery key" />;
}

export function RecoveryEnter() {
  return <Pending name="Enter recovery key" />;
}

export function AlertRecording(_props: { friendId: string }) {
  return <Pending name="Recording" />;
}
