// The chat's scrolling list: a line when it is empty, the history button, one memoised bubble per message, typing.

import { memo, useLayoutEffect, type RefObject, type UIEvent } from "react";
import { canDelete, canEdit, type ChatMessage } from "../../chat/messages";
import { receipt, type Receipt } from "../../receipts";
import { Bubble } from "./Bubble";

/** What a bubble can ask of the chat, by message; one object for the chat's life, so bubbles can skip renders. */
export interface BubbleActions {
  retry(m: ChatMessage): void;
  edit(m: ChatMessage): void;
  delete(m: ChatMessage): void;
  picker(m: ChatMessage, open: boolean): void;
  react(m: ChatMessage, key: string): void;
  reply(m: ChatMessage): void;
  quote(eventId: string): void;
  copy(m: ChatMessage): void;
  open(url: string, name: string): void;
  /** A picture of unknown size loaded: the list holds its place. */
  loaded(): void;
}

interface ListedProps {
  m: ChatMessage;
  receipt?: Receipt;
  friend: string;
  pane: boolean;
  picking: boolean;
  actions: BubbleActions;
}

/** One bubble, drawn again only when its message, its ticks or its picker change. */
const ListedBubble = memo(function ListedBubble({ m, receipt, friend, pane, picking, actions }: ListedProps) {
  return (
    <Bubble
      m={m}
      receipt={receipt}
      friend={friend}
      pane={pane}
      onRetry={() => actions.retry(m)}
      onEdit={canEdit(m) ? () => actions.edit(m) : undefined}
      onDelete={canDelete(m) ? () => actions.delete(m) : undefined}
      picking={picking}
      onPicker={(open) => actions.picker(m, open)}
      onReact={(key) => actions.react(m, key)}
      onReply={() => actions.reply(m)}
      onQuote={actions.quote}
      onCopy={() => actions.copy(m)}
      onOpen={actions.open}
      onLoad={actions.loaded}
    />
  );
});

export interface MessageListProps {
  box: RefObject<HTMLDivElement | null>;
  messages: ChatMessage[];
  /** The friend's first name. */
  friend: string;
  pane: boolean;
  /** Up to when the friend's clients have one's messages (ms). */
  delivered: number;
  /** The id of the message whose tapback picker is open. */
  picking: string | null;
  typing: boolean;
  /** Older messages may remain: the button to load them shows. */
  hasMore: boolean;
  chatReady: boolean;
  actions: BubbleActions;
  onScroll: (e: UIEvent<HTMLDivElement>) => void;
  onLoadMore: () => void;
  /** After every drawing of the list: keeps the bottom or the message being read in place. */
  onDrawn: () => void;
}

export const MessageList = memo(function MessageList(props: MessageListProps) {
  const { messages, friend, pane, delivered, picking, typing, actions } = props;
  useLayoutEffect(props.onDrawn);
  return (
    <div className="ks-msgs ks-scroll" aria-live="polite" ref={props.box} onScroll={props.onScroll}>
      {messages.length === 0 && <div className="ks-sys">{props.chatReady ? `Say hi to ${friend}` : "Connecting…"}</div>}
      {messages.length > 0 && props.hasMore && (
        <button type="button" className="ks-link ks-sys" onClick={props.onLoadMore}>
          Load earlier messages
        </button>
      )}
      {messages.map((m) => (
        <ListedBubble
          key={m.id}
          m={m}
          receipt={m.own ? receipt(m, delivered) : undefined}
          friend={friend}
          pane={pane}
          picking={picking === m.id}
          actions={actions}
        />
      ))}
      {typing && (
        <div className="ks-typing" role="img" aria-label={`${friend} is typing`}>
          <span />
          <span />
          <span />
        </div>
      )}
    </div>
  );
});
