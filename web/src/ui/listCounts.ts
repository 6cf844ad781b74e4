// What the buddy list holds, counted as the island's size and the list's grip need it.

import { inviteOffer, type Derived, type State } from "../store";
import type { ListCounts } from "./layout";

export function listCounts(s: State, d: Derived): ListCounts {
  const signedIn = s.phase === "ready";
  const hasFriends = Object.keys(s.friends).length > 0;
  const requests = s.requests.length + s.keyAsks.length + (inviteOffer(s) ? 1 : 0);
  return {
    rows: d.ranked.length + d.unranked.length + (signedIn ? 1 : 0),
    labels: (requests > 0 && d.ranked.length > 0 ? 1 : 0) + (hasFriends && d.unranked.length > 0 ? 1 : 0),
    toggle: d.offlineCount > 0,
    requests,
    noFriends: !hasFriends,
    slack: s.providers?.slackConnect === true,
    invitees: d.notHereYet.length,
    statusPicker: signedIn && s.editingStatus && s.statusEmojiPicker,
    availabilityMenu: signedIn && s.availabilityMenu,
  };
}
