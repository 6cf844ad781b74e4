// The first-run friend screens: the inviter card, finding friends by link, and the nudgers' friend requests.

import { useState, type FormEvent } from "react";
import type { Nudger } from "@ambrel/protocol";
import { Fmt } from "../game";
import type { Friend } from "../store";
import { useApp } from "./hooks";
import { Icon, StatusIcon } from "./icons";
import { ABOUT_SLACK } from "./SlackStep";
import { nudgedLine, nudgerNames, TitleBlock } from "./stepParts";

const COPIED = "Invite link copied";

/** "#<rank> · <score> today" for someone with a score, else "Nothing yet today". */
function scoreLine(score: number, rank: number | null): string {
  return score > 0 ? `#${rank ?? 1} · ${Fmt.score(score)} today` : "Nothing yet today";
}

function PersonCard({ name, state, rate, line }: { name: string; state: string; rate: number; line: string }) {
  return (
    <div className="ks-person">
      <StatusIcon state={state as Friend["status"]["state"]} size={14} />
      <div>
        <div className="ks-person-name">{name}</div>
        <div className="ks-person-state">
          {state === "burning" && rate > 0 ? `burning · ${Fmt.rate(rate)} · ` : ""}
          {line}
        </div>
      </div>
    </div>
  );
}

/** An also-friend: their glyph, name and score line, and on the right what they are doing. */
function FriendLine({ friend, line }: { friend: Friend; line: string }) {
  const { state, outPerMin } = friend.status;
  return (
    <div className="ks-person">
      <StatusIcon state={state} size={14} />
      <div className="ks-split">
        <div className="ks-person-name">{friend.displayName}</div>
        <div className="ks-person-state">{line}</div>
      </div>
      <span className="ks-person-state">{state === "burning" ? `burning · ${Fmt.rate(outPerMin)}` : state}</span>
    </div>
  );
}

/** The friend requests of the given nudgers that are still waiting. */
function NudgeRequests({ nudgers }: { nudgers: readonly Nudger[] }) {
  const [s, , store] = useApp();
  const ids = new Set(nudgers.filter((n) => n.status === "incoming").map((n) => n.id));
  const waiting = s.requests.filter((r) => ids.has(r.id));
  if (waiting.length === 0) return null;
  return (
    <div>
      <div className="ks-section">Wants to be friends</div>
      {waiting.map((request) => (
        <div className="ks-request" key={request.id}>
          <Icon name="people" color="var(--ks-blue)" />
          <span className="ks-split">
            {request.displayName} <span className="ks-small">challenged you ⚡</span>
          </span>
          <button type="button" className="ks-pill" onClick={() => void store.acceptRequest(request)}>
            Accept
          </button>
          <button
            type="button"
            className="ks-icon-btn ks-sm"
            aria-label={`Decline ${request.displayName}`}
            onClick={() => store.declineRequest(request)}
          >
            <Icon name="x" />
          </button>
        </div>
      ))}
    </div>
  );
}

export function InviterStep({ friendId }: { friendId: string }) {
  const [s, d, store] = useApp();
  const [nudged, setNudged] = useState(false);
  const friend = s.friends[friendId];
  if (!friend) return null;
  const first = Fmt.firstName(friend.displayName);
  const others = s.nudgedBy.filter((n) => n.id !== friendId);
  const alsoFriends = others.map((n) => s.friends[n.id]).filter((f): f is Friend => f !== undefined);
  const byNudge = s.nudgedBy.some((n) => n.id === friendId);
  const nudge = async () => {
    setNudged(true);
    if (!(await store.nudge(friendId))) setNudged(false);
  };
  return (
    <>
      <TitleBlock
        title={
          byNudge && others.length > 0
            ? `${nudgerNames(s.nudgedBy.map((n) => n.displayName))} challenged you ⚡`
            : `You and ${first} are friends`
        }
      />
      <PersonCard
        name={friend.displayName}
        state={friend.status.state}
        rate={friend.status.outPerMin}
        line={scoreLine(d.scoreOf(friend), d.rankOf(friend.id))}
      />
      {alsoFriends.length > 0 && (
        <div>
          <div className="ks-section">Also friends now</div>
          {alsoFriends.map((f) => (
            <FriendLine key={f.id} friend={f} line={scoreLine(d.scoreOf(f), d.rankOf(f.id))} />
          ))}
        </div>
      )}
      <NudgeRequests nudgers={others} />
      <p className="ks-subtitle">
        {alsoFriends.length > 0 ? `You're on their lists now. Say hi to ${first}?` : `You're on ${first}'s list now. Say hi?`}
      </p>
      <div className="ks-row-inline">
        <button type="button" className="ks-primary ks-split" onClick={() => store.finishOnboarding(friendId)}>
          Say hi
        </button>
        <button type="button" className="ks-primary ks-quiet" disabled={nudged} onClick={() => void nudge()}>
          <Icon name="zap" /> {nudged ? "Nudged" : "Nudge"}
        </button>
      </div>
      {s.toast && (
        <p className="ks-note" role="status">
          {s.toast}
        </p>
      )}
      <button type="button" className="ks-plain ks-link ks-find-link" onClick={() => store.findFriends()}>
        Find more friends →
      </button>
    </>
  );
}

export function FriendsStep() {
  const [s, d, store] = useApp();
  const [pasted, setPasted] = useState("");
  const copied = s.toast === COPIED;
  const alone = Object.keys(s.friends).length === 0;
  const slack = s.providers?.slackConnect === true;
  const paste = (event: FormEvent) => {
    event.preventDefault();
    if (pasted.trim() === "") return;
    const text = pasted;
    setPasted("");
    void store.acceptPasted(text);
  };
  const selfLine = !d.selfKnown
    ? "not tracked here"
    : d.myScore > 0
      ? `${Fmt.score(d.myScore)} today · #${d.myRank ?? 1} of ${d.board.length}`
      : "Nothing yet today";
  return (
    <>
      {alone ? (
        <>
          <PersonCard name="You" state={s.self?.status.state ?? "online"} rate={d.myRate} line={selfLine} />
          <p className="ks-subtitle">Friends see this when they join.</p>
          <NudgeRequests nudgers={s.nudgedBy} />
          <button type="button" className="ks-primary" onClick={() => void store.copyInvite()}>
            {copied ? COPIED : "Copy invite link"}
          </button>
          {slack && (
            <button type="button" className="ks-plain ks-link" onClick={() => store.openSlack()}>
              <Icon name="people" /> Find friends on Slack
            </button>
          )}
        </>
      ) : (
        <>
          <TitleBlock
            title="Who do you vibe with?"
            subtitle={nudgedLine(s.nudgedBy) ?? "Ambrel is better with friends. Send your link, or paste one a friend sent you."}
          />
          <NudgeRequests nudgers={s.nudgedBy} />
          <button type="button" className="ks-option" onClick={() => void store.copyInvite()}>
            <span className="ks-tile">
              <Icon name="link" />
            </span>
            <span className="ks-split">
              <b>{copied ? COPIED : "Copy invite link"}</b>
              <span className="ks-small"> Paste it anywhere: WhatsApp, iMessage, email</span>
            </span>
            {copied && <Icon name="check" color="var(--ks-green)" />}
          </button>
          {slack && (
            <button type="button" className="ks-option" onClick={() => store.openSlack()}>
              <span className="ks-tile">
                <Icon name="people" />
              </span>
              <span className="ks-split">
                <b>Find friends on Slack</b>
                <span className="ks-small"> {ABOUT_SLACK}</span>
              </span>
              <Icon name="arrow" color="var(--ks-grey)" />
            </button>
          )}
        </>
      )}
      <form className="ks-row-inline" onSubmit={paste}>
        <input
          className="ks-field ks-split"
          placeholder="Got an invite? Paste the link"
          aria-label="Paste an invite link"
          value={pasted}
          onChange={(e) => setPasted(e.target.value)}
        />
        <button type="submit" className="ks-square ks-filled" aria-label="Add friend">
          <Icon name="arrow" />
        </button>
      </form>
      {s.toast && !copied && (
        <p className="ks-note" role="status">
          {s.toast}
        </p>
      )}
      <div className="ks-row-inline">
        <button type="button" className="ks-plain ks-link" onClick={() => void store.signOut()}>
          Sign out
        </button>
        <span className="ks-split" />
        <button type="button" className="ks-plain ks-link" onClick={() => store.finishOnboarding()}>
          {alone ? "Skip for now" : "Done"}
        </button>
      </div>
    </>
  );
}
