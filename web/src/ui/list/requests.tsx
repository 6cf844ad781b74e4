// Rows that ask something of you: key asks, an invite offer, friend requests and people not here yet.

import type { FriendRequest, KeyRequest } from "@ambrel/protocol";
import type { ReactNode } from "react";
import { Fmt } from "../../game";
import type { Invitee } from "../../nudges";
import { deviceLabel, inviteOffer, inviteOfferName } from "../../store";
import { useApp } from "../hooks";
import { Icon, type IconName } from "../icons";
import { keyAskLine } from "./lines";

interface RequestRowProps {
  icon: IconName;
  name: string;
  line: string;
  title?: string;
  pill: string;
  onPill: () => void;
  dismissLabel: string;
  dismissTitle?: string;
  onDismiss: () => void;
}

function RequestRow(props: RequestRowProps) {
  return (
    <div className="ks-request">
      <span className="ks-presence-col">
        <Icon name={props.icon} size={12} color="var(--ks-blue)" />
      </span>
      <span className="ks-row-main">
        <span className="ks-row-name">{props.name}</span>
        <span className="ks-row-sub" title={props.title}>
          {props.line}
        </span>
      </span>
      <button type="button" className="ks-pill" onClick={props.onPill}>
        {props.pill}
      </button>
      <button
        type="button"
        className="ks-icon-btn ks-xs"
        aria-label={props.dismissLabel}
        title={props.dismissTitle}
        onClick={props.onDismiss}
      >
        <Icon name="x" size={12} />
      </button>
    </div>
  );
}

function KeyAskRow({ ask }: { ask: KeyRequest }) {
  const [s, , store] = useApp();
  const device = deviceLabel(ask.deviceName);
  return (
    <RequestRow
      icon="lock"
      name={device}
      line={keyAskLine(ask.at, s.now)}
      title="Allow only a device you just signed in on. It can then read all your chats."
      pill="Allow"
      onPill={() => void store.allowKeys(ask)}
      dismissLabel={`Not me: don't give ${device} your chats`}
      dismissTitle="Not me"
      onDismiss={() => void store.declineKeys(ask)}
    />
  );
}

function FriendRequestRow({ request }: { request: FriendRequest }) {
  const [, , store] = useApp();
  return (
    <RequestRow
      icon="userPlus"
      name={request.displayName}
      line="wants to be friends"
      pill="Accept"
      onPill={() => void store.acceptRequest(request)}
      dismissLabel={`Decline ${request.displayName}`}
      onDismiss={() => store.declineRequest(request)}
    />
  );
}

/** The request rows: key asks, then the invite offer, then friend requests. */
export function useRequestRows(): ReactNode[] {
  const [s, , store] = useApp();
  const offer = inviteOffer(s);
  const rows: ReactNode[] = s.keyAsks.map((ask) => <KeyAskRow key={`key:${ask.id}`} ask={ask} />);
  if (offer) {
    const name = inviteOfferName(offer);
    rows.push(
      <RequestRow
        key="offer"
        icon="userPlus"
        name={name}
        line="invited you to be friends"
        pill="Accept"
        onPill={() => store.acceptInviteOffer()}
        dismissLabel={`Not now, ignore ${name}'s invite`}
        onDismiss={() => store.declineInvite()}
      />,
    );
  }
  for (const request of s.requests) rows.push(<FriendRequestRow key={`req:${request.id}`} request={request} />);
  return rows;
}

export function InviteeRow({ invitee }: { invitee: Invitee }) {
  const [s, , store] = useApp();
  const first = Fmt.firstName(invitee.name);
  const confirming = s.nudge.confirming === invitee.id;
  return (
    <div className="ks-request ks-invitee">
      <span className="ks-presence-col">
        <span className="ks-dot ks-hollow" />
      </span>
      <span className="ks-row-main">
        <span className="ks-row-name">{invitee.name}</span>
        {confirming ? (
          <span className="ks-row-sub ks-confirm">Sends a Slack DM from you</span>
        ) : (
          <span className="ks-row-sub">{invitee.detail}</span>
        )}
      </span>
      {confirming ? (
        <>
          <button type="button" className="ks-icon-btn ks-xs" aria-label="Cancel" onClick={() => store.cancelNudge()}>
            <Icon name="x" size={12} />
          </button>
          <button
            type="button"
            className="ks-pill"
            aria-label={`Send ${first} a nudge on Slack`}
            onClick={() => void store.nudgeInvitee(invitee.id)}
          >
            Send
          </button>
        </>
      ) : (
        <button
          type="button"
          className="ks-icon-btn ks-xs"
          aria-label={`Nudge ${first}`}
          title={`Nudge ${first}`}
          onClick={() => void store.nudgeInvitee(invitee.id)}
        >
          <Icon name="zap" size={12} />
        </button>
      )}
    </div>
  );
}
