// The buddy list: you on top, then requests, today's ranked friends, everyone else, and the ways to invite.

import type { ReactNode } from "react";
import { desktopBridge } from "../../desktop";
import { offerExtension } from "../../extension";
import { useApp } from "../hooks";
import { Icon, Mark } from "../icons";
import { EmptyInvite, GetTheApp, InviteButton } from "./blocks";
import { FriendRow } from "./FriendRow";
import { Grip } from "./Grip";
import { MeRow } from "./MeRow";
import { InviteeRow, useRequestRows } from "./requests";

export interface BuddyListProps {
  /** The island's current height, for the grip. */
  boxHeight?: number;
  /** The grip is being dragged, or no longer. */
  onResizing?: (on: boolean) => void;
  /** The messenger's sidebar: always open, no collapse and no grip. */
  sidebar?: boolean;
}

/** The k-th row's entrance delay in seconds. */
export function rowDelay(k: number): number {
  return 0.1 + 0.035 * Math.min(k, 12);
}

function Head({ sidebar }: { sidebar: boolean }) {
  const [s, , store] = useApp();
  const toast = !sidebar && s.toast;
  return (
    <div className="ks-head" style={{ animationDelay: "0.1s" }}>
      {toast ? (
        <span className="ks-toast" role="status">
          {toast}
        </span>
      ) : (
        <span className="ks-brand">
          <Mark size={sidebar ? 18 : 16} /> Ambrel
        </span>
      )}
      <span className="ks-split" />
      <button
        type="button"
        className="ks-icon-btn"
        aria-label={s.soundOn ? "Mute sounds" : "Turn sounds on"}
        title={s.soundOn ? "Mute sounds" : "Turn sounds on"}
        aria-pressed={!s.soundOn}
        onClick={() => store.toggleSound()}
      >
        {s.soundOn ? <Icon name="soundOn" color="var(--ks-icon)" /> : <Icon name="soundOff" color="var(--ks-grey)" />}
      </button>
      <button
        type="button"
        className="ks-icon-btn"
        aria-label="Leaderboard"
        title="Leaderboard"
        aria-pressed={s.mode === "board"}
        onClick={() => store.openBoard()}
      >
        <Icon name="trophy" />
      </button>
      <button type="button" className="ks-icon-btn" aria-label="Add a friend" onClick={() => store.findFriends()}>
        <Icon name="userPlus" />
      </button>
      <button type="button" className="ks-icon-btn" aria-label="Settings" onClick={() => store.openSettings()}>
        <Icon name="gear" />
      </button>
      {!sidebar && (
        <button
          type="button"
          className="ks-icon-btn"
          aria-label="Collapse Ambrel"
          title="Collapse"
          onClick={() => store.collapse()}
        >
          <Icon name="up" />
        </button>
      )}
    </div>
  );
}

function OfflineToggle() {
  const [s, d, store] = useApp();
  const shown = s.showOffline;
  return (
    <div className="ks-offline-toggle">
      <span>{shown ? `${d.offlineCount} offline` : `${d.hiddenOffline} offline hidden`}</span>
      <button type="button" className="ks-pill ks-pill-quiet" aria-pressed={shown} onClick={() => store.toggleOffline()}>
        <Icon name={shown ? "eyeOff" : "eye"} size={12} /> {shown ? "Hide offline" : "Show offline"}
      </button>
    </div>
  );
}

export function BuddyList({ boxHeight = 0, onResizing, sidebar = false }: BuddyListProps) {
  const [s, d, store] = useApp();
  const signedIn = s.phase === "ready";
  const hasFriends = Object.keys(s.friends).length > 0;
  const requests = useRequestRows();
  const hasRequests = requests.length > 0;
  const askingForExtension = s.mode === "extension" || (s.mode === "onboarding" && s.signIn.step === "extension");
  const offersExtension =
    sidebar && d.myScore === 0 && !d.meBurning && !s.extensionConnected && offerExtension() && !askingForExtension;

  const rows: ReactNode[] = [];
  if (hasRequests) {
    rows.push(
      <div key="requests-label" className="ks-section">
        Requests
      </div>,
      ...requests,
    );
  }
  if (hasRequests && d.ranked.length > 0) {
    rows.push(
      <div key="today-label" className="ks-section">
        Today
      </div>,
    );
  }
  d.ranked.forEach((friend, k) => rows.push(<FriendRow key={friend.id} friend={friend} ranked delay={rowDelay(k)} />));
  if (hasFriends && d.unranked.length > 0) {
    rows.push(
      <div key="quiet-label" className="ks-section" style={{ animation: "ks-row 0.32s 0.08s backwards" }}>
        No activity today
      </div>,
    );
  }
  d.unranked.forEach((friend, k) =>
    rows.push(<FriendRow key={friend.id} friend={friend} ranked={false} delay={rowDelay(d.ranked.length + k)} />),
  );
  if (!hasFriends) rows.push(<EmptyInvite key="empty" />);
  if (d.offlineCount > 0) rows.push(<OfflineToggle key="offline" />);
  if (d.notHereYet.length > 0) {
    rows.push(
      <div key="invitees-label" className="ks-section">
        Not here yet
      </div>,
      ...d.notHereYet.map((invitee) => <InviteeRow key={invitee.id} invitee={invitee} />),
    );
  }
  if (hasFriends) rows.push(<InviteButton key="invite" />);

  return (
    <div className={sidebar ? "ks-list ks-sidebar" : "ks-list"}>
      <Head sidebar={sidebar} />
      {signedIn && <MeRow />}
      {offersExtension && (
        <button type="button" className="ks-plain ks-link ks-me-extension" onClick={() => store.openExtension()}>
          Count your ChatGPT and Claude tokens
        </button>
      )}
      <div className="ks-rows ks-scroll">{rows}</div>
      {sidebar && desktopBridge() === null && d.selfKnown && d.myScore === 0 && !d.meBurning && <GetTheApp />}
      {!sidebar && <Grip boxHeight={boxHeight} onResizing={onResizing} />}
    </div>
  );
}
