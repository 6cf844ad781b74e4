// The invisible button over the resting island that opens the list.

import { NOTCH } from "./layout";
import { useApp } from "./hooks";

export function RestButton() {
  const [s, d, store] = useApp();
  let name = "Open Ambrel";
  if (d.meBurning && d.myRank !== null) name += `, you are #${d.myRank}`;
  if (d.totalUnread > 0) name += `, ${d.totalUnread} unread`;
  return (
    <button
      type="button"
      className="ks-plain"
      aria-label={name}
      style={{ width: "100%", height: NOTCH.height, cursor: "pointer" }}
      onClick={() => {
        if (s.phase === "ready") store.openList();
      }}
    />
  );
}
