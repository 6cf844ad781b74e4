// One message in a chat: its quote, text, picture or voice note, tapbacks, hover buttons, picker and time line.

import { useState, type MouseEvent } from "react";
import { canReply, deletedLine, replyCaption, type ChatMessage } from "../../chat/messages";
import { bigEmoji } from "../../emoji/big";
import { keepFocus } from "../emoji/useEmojiTable";
import { Icon } from "../icons";
import { VoiceNote } from "../voice/VoiceNote";
import type { Receipt } from "../../receipts";
import { nudgeLine, takesTapbacks } from "./bubbleRules";
import { ChatPicture } from "./ChatPicture";
import type { PickFrom } from "./placement";
import { TapbackPicker } from "./TapbackPicker";
import { Tapbacks } from "./Tapbacks";
import { Ticks } from "./Ticks";
import { messageTime, sendingText } from "./timeLine";
import { useLongPress } from "./useLongPress";

export interface BubbleProps {
  m: ChatMessage;
  /** For one's own messages. */
  receipt?: Receipt;
  /** The friend's first name. */
  friend: string;
  /** In the messenger's pane (bigger pictures) rather than the island. */
  pane?: boolean;
  onRetry: () => void;
  /** Only for one's own editable message. */
  onEdit?: () => void;
  /** Only for one's own deletable message; the picker asks first. */
  onDelete?: () => void;
  picking: boolean;
  onPicker: (open: boolean) => void;
  onReact: (key: string) => void;
  onReply: () => void;
  onQuote: (eventId: string) => void;
  onCopy: () => void;
  onOpen: (url: string, name: string) => void;
  onLoad?: () => void;
}

function spotIn(e: MouseEvent<HTMLElement>): number {
  return e.clientX - e.currentTarget.getBoundingClientRect().left;
}

export function Bubble(props: BubbleProps) {
  const { m, receipt, friend, pane = false, picking, onPicker } = props;
  const [from, setFrom] = useState<PickFrom>("button");
  const tapbacks = takesTapbacks(m);
  const replies = canReply(m);
  const hold = useLongPress((spot) => open(spot), tapbacks);

  function open(place: PickFrom) {
    setFrom(place);
    onPicker(typeof place === "number" ? true : !picking);
  }

  if (m.kind === "nudge") return <div className="ks-sys">{nudgeLine(m.own, friend)}</div>;
  if (m.kind === "deleted") {
    return (
      <div className="ks-sys ks-deleted" data-msg={m.id} data-event={m.eventId}>
        <Icon name="trash" size={11} /> {deletedLine(m, friend)}
      </div>
    );
  }

  const onContextMenu = (e: MouseEvent<HTMLElement>) => {
    if (!tapbacks) return;
    hold.onContextMenu?.(e);
    const touch = (e.nativeEvent as PointerEvent).pointerType === "touch";
    const selected = (window.getSelection()?.toString() ?? "") !== "";
    if (e.defaultPrevented || touch || selected) return;
    e.preventDefault();
    open(spotIn(e));
  };
  const onDoubleClick = (e: MouseEvent<HTMLElement>) => {
    if (!tapbacks || m.kind !== "text") return;
    window.getSelection()?.removeAllRanges();
    open(spotIn(e));
  };

  const classes = ["ks-bubble-wrap", m.own ? "ks-own" : "ks-theirs"];
  if (m.reactions) classes.push("ks-has-tapbacks");
  if (picking) classes.push("ks-picking");
  return (
    <div
      className={classes.join(" ")}
      data-msg={m.id}
      data-event={m.eventId}
      data-swipe={replies ? (m.own ? "own" : "theirs") : undefined}
    >
      {replies && (
        <span className="ks-swipe-arrow" aria-hidden="true">
          <Icon name="reply" size={14} />
        </span>
      )}
      {m.reply && <Quote m={m} friend={friend} onQuote={props.onQuote} />}
      <div className="ks-react-at" {...hold} onContextMenu={onContextMenu} onDoubleClick={onDoubleClick}>
        <Body m={m} pane={pane} onOpen={props.onOpen} onLoad={props.onLoad} />
        {m.reactions && <Tapbacks reactions={m.reactions} friend={friend} onOpen={tapbacks ? () => open("badges") : undefined} />}
        {tapbacks && (
          <button
            type="button"
            className="ks-react-btn"
            data-tapback=""
            aria-label="React"
            aria-expanded={picking}
            {...keepFocus}
            onClick={() => open("button")}
          >
            <Icon name="smilePlus" size={15} />
          </button>
        )}
        {replies && (
          <button
            type="button"
            className="ks-react-btn ks-reply-btn"
            aria-label="Reply"
            title="Reply"
            {...keepFocus}
            onClick={props.onReply}
          >
            <Icon name="reply" size={15} />
          </button>
        )}
        {picking && tapbacks && (
          <TapbackPicker
            from={from}
            mine={(m.reactions ?? []).filter((r) => r.mine).map((r) => r.key)}
            onPick={props.onReact}
            onReply={replies ? props.onReply : undefined}
            onCopy={m.kind === "text" ? props.onCopy : undefined}
            onEdit={props.onEdit}
            onDelete={props.onDelete}
            friend={friend}
          />
        )}
      </div>
      <TimeLine m={m} receipt={receipt} onRetry={props.onRetry} onDelete={props.onDelete} />
    </div>
  );
}

function Quote({ m, friend, onQuote }: { m: ChatMessage; friend: string; onQuote: (eventId: string) => void }) {
  const quote = m.reply!;
  return (
    <button
      type="button"
      className="ks-quote"
      title="Go to the original message"
      {...keepFocus}
      onClick={() => onQuote(quote.eventId)}
    >
      <span className="ks-quote-cap">
        <Icon name="reply" size={11} /> {replyCaption(m.own, quote, friend)}
      </span>
      {quote.text === undefined ? (
        <span className="ks-quote-text ks-missing">Original message</span>
      ) : (
        <span className="ks-quote-text">{quote.text}</span>
      )}
    </button>
  );
}

interface BodyProps {
  m: ChatMessage;
  pane: boolean;
  onOpen: (url: string, name: string) => void;
  onLoad?: () => void;
}

function Body({ m, pane, onOpen, onLoad }: BodyProps) {
  if (m.kind === "image" && m.image) {
    return <ChatPicture image={m.image} max={pane ? 280 : 200} dim={m.pending} onOpen={onOpen} onLoad={onLoad} />;
  }
  if (m.kind === "voice" && m.voice) return <VoiceNote voice={m.voice} dim={m.pending} />;
  const big = m.kind === "text" ? bigEmoji(m.text) : 0;
  if (big > 0) {
    return (
      <div className="ks-big-emoji" data-n={big}>
        {m.text}
      </div>
    );
  }
  return <div className={m.kind === "undecryptable" ? "ks-bubble ks-undecryptable" : "ks-bubble"}>{m.text}</div>;
}

interface TimeLineProps {
  m: ChatMessage;
  receipt?: Receipt;
  onRetry: () => void;
  onDelete?: () => void;
}

function TimeLine({ m, receipt, onRetry, onDelete }: TimeLineProps) {
  if (m.failed) {
    return (
      <div className="ks-time ks-failed">
        <button type="button" onClick={onRetry}>
          Not sent · Retry
        </button>
        {onDelete && (
          <>
            {" · "}
            <button type="button" onClick={onDelete}>
              Delete
            </button>
          </>
        )}
      </div>
    );
  }
  const ticks = m.own && (receipt === "sent" || receipt === "delivered" || receipt === "read");
  return (
    <div className="ks-time">
      {m.pending ? sendingText(m.progress) : `${m.edited ? "Edited · " : ""}${messageTime(m.ts)}`}
      {ticks && (
        <>
          {" "}
          <Ticks state={receipt} />
        </>
      )}
    </div>
  );
}
