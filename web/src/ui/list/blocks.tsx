// The list's blocks: the invite block while you have no friends, the invite button, and get-the-app.

import { Fmt } from "../../game";
import { appDownload } from "../download";
import { useApp } from "../hooks";
import { Icon } from "../icons";

const COPIED = "Invite link copied";

export function EmptyInvite() {
  const [s, , store] = useApp();
  return (
    <div className="ks-empty-invite">
      <span className="ks-sub">Just you so far. Friends see this when they join.</span>
      <button type="button" className="ks-primary" onClick={() => void store.copyInvite()}>
        {s.toast === COPIED ? COPIED : "Copy invite link"}
      </button>
      {s.providers?.slackConnect && (
        <button type="button" className="ks-plain ks-link ks-find-link" onClick={() => store.openSlack()}>
          <Icon name="people" size={13} /> Find friends on Slack
        </button>
      )}
    </div>
  );
}

export function InviteButton() {
  const [s, , store] = useApp();
  return (
    <button type="button" className="ks-invite-btn" onClick={() => void store.copyInvite()}>
      {s.toast === COPIED ? COPIED : "+ Invite a friend"}
    </button>
  );
}

export function GetTheApp() {
  const [, d] = useApp();
  const leader = d.board.find((entry) => entry.id !== "me");
  const download = appDownload();
  return (
    <div className="ks-get-app">
      <span className="ks-row-main">
        <span className="ks-get-app-line">
          {leader ? `${Fmt.firstName(leader.name)}'s at ${Fmt.score(leader.score)} today.` : "Nobody's on the board today."}
        </span>
        <span className="ks-get-app-sub">{leader ? "You're not on the board." : "Get there first."}</span>
      </span>
      <a className="ks-primary ks-get-app-btn" href={download.href} target="_blank" rel="noopener noreferrer">
        <Icon name="download" size={13} /> {download.label}
      </a>
    </div>
  );
}
