// A visible stand-in for the view that later work builds: the recording row.

import type { ReactNode } from "react";

function Pending({ name, children }: { name: string; children?: ReactNode }) {
  return (
    <div data-pending={name} style={{ padding: 16, color: "var(--ks-grey)", fontSize: 12 }}>
      {name}
      {children}
    </div>
  );
}

export function AlertRecording(_props: { friendId: string }) {
  return <Pending name="Recording" />;
}
