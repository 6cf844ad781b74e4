// The message alert: a friend's unread messages or tapback, dropping from the island with an inline reply.

import { useLayoutEffect, useRef, useState, type CSSProperties, type KeyboardEvent } from "react";
import { unreadFromThem } from "../chat/messages";
import { reactedLine } from "../reactions";
import { Fmt } from "../game";
import { VOICE_KEY_LABEL, type Friend } from "../store";
import { Icon, StatusIcon } from "./icons";
import { useApp } from "./hooks";
import { useReportedHeight } from "./useHeight";
import { AlertRecording } from "./voice/AlertRecording";

/** Read by screen readers, not drawn. */
const VISUALLY_HIDDEN: CSSProperties = {
  position: "absolute",
  width: 1,
  height: 1,
  overflow: "hidden",
  clip: "rect(0 0 0 0)",
  whiteSpace: "nowrap",
};

export function MessageBanner({ onHeight }: { onHeight?: (height: number) => void }) {
  const [, , store] = useApp();
  const friend = store.bannerFriend;
  const ref = useReportedHeight<HTMLDivElement>(onHeight, friend !== null);
  return (
    <div ref={ref} className="ks-banner">
      {friend && <BannerBody friend={friend} />}
    </div>
  );
}

function BannerBody({ friend }: { friend: Friend }) {
  const [s, d, store] = useApp();
  const [reply, setReply] = useState("");
  const [faded, setFaded] = useState(false);
  const list = useRef<HTMLDivElement | null>(null);

  const reaction = s.bannerReaction;
  const unread = d.unreadOf(friend);
  const shown = reaction ? [] : unreadFromThem((friend.roomId && s.messages[friend.roomId]) || [], unread);
  const lines = reaction ? [{ id: "reaction", text: reactedLine(reaction) }] : shown;
  const count = reaction ? unread : Math.max(1, unread);
  const first = Fmt.firstName(friend.displayName);
  const openName = `Open chat with ${friend.displayName}`;
  const newest = lines.at(-1)?.id ?? null;

  useLayoutEffect(() => {
    const node = list.current;
    if (!node) return;
    node.scrollTop = node.scrollHeight;
    setFaded(node.scrollTop > 1);
  }, [newest]);

  const recordingHere = s.recording?.via === "alert" && s.recording.friendId === friend.id;
  const voiceHere = store.voiceReplyFriend?.id === friend.id;
  const open = () => store.openChat(friend.id);
  const send = () => {
    if (reply.trim() === "") return;
    const text = reply;
    setReply("");
    void store.replyFromBanner(text);
  };
  const onMessagesKey = (event: KeyboardEvent) => {
    if (event.key !== "Enter" && event.key !== " ") return;
    event.preventDefault();
    open();
  };

  return (
    <>
      <div className="ks-banner-head">
        <button type="button" className="ks-plain" aria-label={openName} onClick={open}>
          <StatusIcon state={friend.status.state} size={13} />
          <span className="ks-name">{friend.displayName}</span>
        </button>
        <span className="ks-split" />
        {count > 0 && (
          <span className="ks-mono" style={{ color: "var(--ks-blue)" }}>
            {count} new
          </span>
        )}
        <button type="button" className="ks-icon-btn ks-sm" aria-label="Dismiss" onClick={() => store.dismissBanner()}>
          <Icon name="x" size={13} />
        </button>
      </div>
      <div
        ref={list}
        className={faded ? "ks-banner-msgs ks-scroll ks-faded" : "ks-banner-msgs ks-scroll"}
        role="button"
        tabIndex={0}
        aria-label={openName}
        onClick={open}
        onKeyDown={onMessagesKey}
        onScroll={(event) => setFaded(event.currentTarget.scrollTop > 1)}
      >
        {lines.map((line) => (
          <p key={line.id} className="ks-banner-text">
            {line.text}
          </p>
        ))}
      </div>
      {recordingHere ? (
        <AlertRecording first={first} />
      ) : (
        <div className="ks-row-inline">
          <label htmlFor="ks-banner-input" style={VISUALLY_HIDDEN}>
            Reply to {first}
          </label>
          <input
            id="ks-banner-input"
            className="ks-field ks-small"
            autoComplete="off"
            placeholder={`Reply to ${first}${voiceHere ? `, or hold ${VOICE_KEY_LABEL} to talk` : ""}`}
            value={reply}
            onFocus={() => store.engageBanner()}
            onChange={(event) => {
              const text = event.currentTarget.value;
              setReply(text);
              store.engageBanner();
              store.typingChanged(text, friend.id);
            }}
            onKeyDown={(event) => {
              if (event.key === "Enter" && !event.nativeEvent.isComposing) {
                event.preventDefault();
                send();
              }
            }}
          />
          <button
            type="button"
            className="ks-square ks-small"
            aria-label={`Nudge ${first}`}
            onClick={() => {
              store.engageBanner();
              void store.nudge(friend.id);
            }}
          >
            <Icon name="zap" />
          </button>
          <button type="button" className="ks-square ks-small ks-filled" aria-label="Send reply" onClick={send}>
            <Icon name="send" />
          </button>
        </div>
      )}
    </>
  );
}
