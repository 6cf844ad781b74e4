// The Slack screen of the onboarding card: connecting a workspace, its people already here, and inviting the rest.

import type { SlackInvitable, SlackMember, SlackPeople } from "@ambrel/protocol";
import type { SlackState } from "../store";
import { useApp } from "./hooks";
import { Icon } from "./icons";
import { TitleBlock } from "./stepParts";

/** What Slack finds, where no workspace names say it. */
export const ABOUT_SLACK = "Teammates, and Slack Connect friends at other companies";
/** The real box stays in the label for the keyboard and assistive technology; the drawn box shows its state. */
const HIDDEN_BOX = { position: "absolute", opacity: 0, width: 1, height: 1, margin: 0 } as const;

/** Slack must be (re)connected: it dropped the connection, or the people came back unconnected. */
function needsConnection(slack: Pick<SlackState, "reconnect" | "people">): boolean {
  return slack.reconnect || (slack.people !== null && !slack.people.connected);
}

function alreadyHereLine(count: number): string {
  return count === 1 ? "1 friend from Slack is already here" : `${count} friends from Slack are already here`;
}

/** The invite foot's left side: what the server still allows today once known. */
function invitesLeftLine(remainingToday: number | null): string {
  return remainingToday === null ? "Sent as you, over Slack" : `${remainingToday} invites left today`;
}

export function SlackStep() {
  const [s, , store] = useApp();
  const { slack } = s;
  const people = slack.people;
  const connect = needsConnection(slack);
  const teams = people?.teams.map((t) => t.name).join(", ") ?? "";
  return (
    <>
      <div className="ks-row-inline">
        <div className="ks-split">
          <TitleBlock title="Friends from Slack" subtitle={teams || ABOUT_SLACK} />
        </div>
        {people?.connected && !connect && (
          <button
            type="button"
            className="ks-icon-btn"
            aria-label="Read Slack again"
            title="Read Slack again"
            disabled={slack.loading}
            onClick={() => void store.loadSlackPeople(true)}
          >
            <Icon name="refresh" />
          </button>
        )}
      </div>
      {connect ? (
        <div className="ks-panel">
          <p className="ks-subtitle">Ambrel reads your workspace directory to find friends. It's never stored.</p>
          <button type="button" className="ks-primary" disabled={slack.busy} onClick={() => void store.connectSlack()}>
            {slack.reconnect ? "Reconnect Slack" : "Connect Slack"}
          </button>
        </div>
      ) : people === null ? (
        // A failed read leaves no people; its note says why, and no spinner promises more.
        slack.loading && <Loading text="Reading Slack…" />
      ) : (
        <SlackLists people={people} slack={slack} />
      )}
      {slack.note && (
        <p className="ks-note" role="status">
          {slack.note}
        </p>
      )}
      <div className="ks-row-inline">
        <button type="button" className="ks-plain ks-link" onClick={() => store.backFromSlack()}>
          Back
        </button>
        <span className="ks-split" />
        <button type="button" className="ks-plain ks-link" onClick={() => store.finishOnboarding()}>
          Done
        </button>
      </div>
    </>
  );
}

function Loading({ text }: { text: string }) {
  return (
    <div className="ks-loading">
      <span className="ks-spinner" aria-hidden="true" />
      {text}
    </div>
  );
}

function SlackLists({ people, slack }: { people: SlackPeople; slack: SlackState }) {
  return (
    <div className="ks-slack-lists ks-scroll">
      {people.syncing && <Loading text="Still reading your workspace…" />}
      <OnKestrune members={people.onKestrune} busy={slack.busy} />
      <Invitable people={people.invitable} alone={people.onKestrune.length === 0} slack={slack} />
    </div>
  );
}

function OnKestrune({ members, busy }: { members: readonly SlackMember[]; busy: boolean }) {
  const [, , store] = useApp();
  if (members.length === 0) return null;
  return (
    <div>
      <div className="ks-section-row">
        <span className="ks-section">{alreadyHereLine(members.length)}</span>
        {members.some((m) => m.status === "none") && (
          <button type="button" className="ks-pill" disabled={busy} onClick={() => void store.slackAddAll()}>
            Add all
          </button>
        )}
      </div>
      {members.map((member) => (
        <div className="ks-invite-row" key={member.userId}>
          <span className="ks-split">
            <span className="ks-person-name">{member.displayName}</span>{" "}
            <span className="ks-fine">
              @{member.slackName} · {member.team}
            </span>
          </span>
          <MemberAction member={member} busy={busy} />
        </div>
      ))}
    </div>
  );
}

function MemberAction({ member, busy }: { member: SlackMember; busy: boolean }) {
  const [, , store] = useApp();
  switch (member.status) {
    case "none":
      return (
        <button type="button" className="ks-pill" disabled={busy} onClick={() => void store.slackAdd([member.userId])}>
          Add
        </button>
      );
    case "requested":
      return <span className="ks-tag">Requested</span>;
    case "incoming":
      return (
        <button type="button" className="ks-pill" onClick={() => void store.slackAccept(member.userId)}>
          Accept
        </button>
      );
    case "friends":
      return (
        <span className="ks-ico" role="img" aria-label="Friends" title="Friends">
          <Icon name="check" color="var(--ks-green)" />
        </span>
      );
  }
}

function Invitable({ people, alone, slack }: { people: readonly SlackInvitable[]; alone: boolean; slack: SlackState }) {
  const [, , store] = useApp();
  if (people.length === 0) return alone ? <p className="ks-empty">Nobody from Slack to show yet.</p> : null;
  const ticked = slack.selected.length;
  return (
    <div>
      <div className="ks-section">Invite friends</div>
      {people.map((person) => {
        const on = slack.selected.includes(person.slackId);
        const invited = person.invitedAt !== null;
        return (
          <label className={"ks-invite-row" + (invited ? " ks-dim" : "")} key={person.slackId}>
            <input
              type="checkbox"
              style={HIDDEN_BOX}
              aria-label={`Invite ${person.name}`}
              checked={on}
              disabled={invited}
              onChange={() => store.toggleInvite(person.slackId)}
            />
            <span className={"ks-check" + (on ? " ks-on" : "")} aria-hidden="true">
              {on && <Icon name="check" size={12} width={3} />}
            </span>
            <span className="ks-split">
              <span className="ks-person-name">{person.name}</span>{" "}
              <span className="ks-fine">
                {person.team}
                {person.external ? " · Slack Connect" : ""}
              </span>
            </span>
            {invited && <span className="ks-tag">Invited</span>}
          </label>
        );
      })}
      <div className="ks-row-inline">
        <span className="ks-fine ks-split">{invitesLeftLine(slack.remainingToday)}</span>
        <button type="button" className="ks-pill" disabled={ticked === 0 || slack.busy} onClick={() => void store.slackInvite()}>
          {ticked > 0 ? `Invite ${ticked}` : "Invite"}
        </button>
      </div>
    </div>
  );
}
