// Your own row: what friends see of you, your status with its editor and emoji, and your score.

import { useLayoutEffect, useRef, useState, type CSSProperties, type FocusEvent, type KeyboardEvent } from "react";
import { Fmt } from "../../game";
import { availabilityOf } from "../../store";
import { useEmojiChoice } from "../emoji";
import { useApp } from "../hooks";
import { Icon, StatusIcon } from "../icons";
import { availabilityTitle, AvailabilityMenu } from "./AvailabilityMenu";
import { NameLine, ScoreCell } from "./cells";
import { FitLine } from "./FitLine";
import { burnedWhen, myLine, myState } from "./lines";

/** The longest status message. */
const STATUS_MAX = 80;

export function MeRow() {
  const [s, d, store] = useApp();
  const me = s.me;
  const saved = me?.statusMessage ?? "";
  const editing = s.editingStatus;
  const [text, setText] = useState(saved);
  const input = useRef<HTMLInputElement | null>(null);

  // Each start of editing, and each change of the saved words meanwhile, resets the box and focuses it.
  useLayoutEffect(() => {
    if (!editing) return;
    setText(saved);
    input.current?.focus();
  }, [editing, saved]);

  const choice = useEmojiChoice({
    value: me?.statusEmoji ?? "",
    open: editing && s.statusEmojiPicker,
    setOpen: (on) => store.setStatusEmojiPicker(on),
    onChoose: (emoji) => store.setStatusEmoji(emoji),
    label: "Status emoji",
    hint: "Pick one to show by your name",
    refocus: () => input.current?.focus(),
  });

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter" && !event.nativeEvent.isComposing) {
      event.preventDefault();
      store.setStatusMessage(event.currentTarget.value);
    } else if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      if (store.getState().statusEmojiPicker) store.setStatusEmojiPicker(false);
      else store.setEditingStatus(false);
    }
  };
  const onBlur = (event: FocusEvent<HTMLInputElement>) => {
    const next = event.relatedTarget;
    if (next instanceof Element && next.closest(".ks-emoji-picker")) return;
    if (store.getState().editingStatus) store.setStatusMessage(event.currentTarget.value);
  };

  const state = myState(me, s.self);
  const availability = availabilityOf(me);
  const glyphState = d.selfKnown || me?.away || me?.invisible ? state : "online";
  const known = d.selfKnown;
  const score = known && d.myScore > 0 ? Fmt.score(d.myScore) : known ? null : "—";
  const rank = known && d.myScore > 0 ? d.myRank : null;
  const when = known ? burnedWhen(s.self!.status.state, s.self!.buckets, s.now) : "not tracked in the browser";
  return (
    <div className="ks-status-anchor">
      <div
        className={editing ? "ks-row ks-mine ks-editing" : "ks-row ks-mine"}
        style={{ "--ks-delay": "0.13s" } as CSSProperties}
      >
        <button
          type="button"
          className={
            s.availabilityMenu
              ? "ks-plain ks-presence-col ks-presence-button ks-on"
              : "ks-plain ks-presence-col ks-presence-button"
          }
          title="Available, Away or Invisible"
          aria-label={`What friends see: ${availabilityTitle(availability)}`}
          aria-haspopup="menu"
          aria-expanded={s.availabilityMenu}
          onClick={() => store.setAvailabilityMenu(!store.getState().availabilityMenu)}
        >
          <StatusIcon state={glyphState} size={12} />
        </button>
        <span className="ks-row-main">
          <NameLine name="You" emoji={editing ? undefined : (me?.statusEmoji ?? "")} />
          {editing ? (
            <span className="ks-me-edit-line">
              {choice.button}
              <input
                ref={input}
                className="ks-field ks-me-edit"
                placeholder="What are you working on?"
                aria-label="Your status message"
                maxLength={STATUS_MAX}
                value={text}
                onChange={(event) => setText(event.target.value)}
                onKeyDown={onKeyDown}
                onBlur={onBlur}
              />
            </span>
          ) : (
            <button
              type="button"
              className="ks-plain ks-me-status"
              aria-label="Edit your status"
              onClick={() => store.setEditingStatus(true)}
            >
              <FitLine line={myLine(me, s.self, s.now)} trailing={<Icon name="down" size={11} />} />
            </button>
          )}
        </span>
        <ScoreCell state={state} score={score} rank={rank} when={when} />
      </div>
      {choice.popover}
      {s.availabilityMenu && <AvailabilityMenu />}
    </div>
  );
}
