// The line of two wings beside the notch, and the two transparent buttons over the whole shape.

import type { ReactNode } from "react";
import { useApp } from "./hooks";

export function Wings({ moment = false, left, right }: { moment?: boolean; left: ReactNode; right: ReactNode }) {
  return (
    <div className={moment ? "ks-wings ks-moment" : "ks-wings"}>
      <div className="ks-wing ks-l">{left}</div>
      <div className="ks-wing ks-r">{right}</div>
    </div>
  );
}

/** Left: opens the list. Right: whatever the right wing names (a chat, a nudge), else the list. */
export function WingButtons({ leftName }: { leftName: string }) {
  const [s, , store] = useApp();
  const invitee = store.rightWingInvitee();
  const friendId = store.rightWingFriendId();
  const friend = friendId === null ? undefined : s.friends[friendId];
  const rightName = invitee ? `Nudge ${invitee.name}` : friend ? `Open chat with ${friend.displayName}` : leftName;
  const half = { position: "absolute", top: 0, width: "50%", height: "100%", cursor: "pointer" } as const;
  return (
    <>
      <button
        type="button"
        className="ks-plain"
        aria-label={leftName}
        style={{ ...half, left: 0 }}
        onClick={() => store.openList()}
      />
      <button
        type="button"
        className="ks-plain"
        aria-label={rightName}
        style={{ ...half, right: 0 }}
        onClick={() => store.openRightWing()}
      />
    </>
  );
}
