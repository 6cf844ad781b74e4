// One conversation: the head, the locked-history line, the message list, the reply or edit chip and the composer.

import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { canDelete, canEdit, canReply, quoteText, type ChatMessage } from "../../chat/messages";
import { Fmt } from "../../game";
import { deliveredUpTo, receipt } from "../../receipts";
import type { AppStore, State } from "../../store";
import { useEmojiComposer } from "../emoji/useEmojiComposer";
import { finePointer, keepFocus } from "../emoji/useEmojiTable";
import { useApp } from "../hooks";
import { Icon } from "../icons";
import { MicButton } from "../voice/MicButton";
import { RecordingBar } from "../voice/RecordingBar";
import { Bubble } from "./Bubble";
import { ChatHeader } from "./ChatHeader";
import { Lightbox } from "./Lightbox";
import { BACKFILL_PAUSE_MS, isStuck, wantsBackfill } from "./scrolling";
import { useSwipeToReply } from "./useSwipeToReply";

const NO_MESSAGES: ChatMessage[] = [];
const VISUALLY_HIDDEN = { position: "absolute", width: 1, height: 1, overflow: "hidden", clip: "rect(0 0 0 0)" } as const;

function LockedLine({ s, store }: { s: State; store: AppStore }) {
  const texts = {
    opening: "Unlocking earlier messages…",
    asking: "Asked · tap Allow on your other device",
    declined: "Your other device said Not me",
    idle: "Earlier messages are locked here",
  };
  return (
    <div className="ks-locked" role="status">
      <span style={{ color: s.handoff === "asking" ? "var(--ks-blue)" : "var(--ks-grey)" }}>
        <Icon name="lock" size={12} />
      </span>{" "}
      {texts[s.handoff]}
      {(s.handoff === "idle" || s.handoff === "declined") && (
        <button type="button" className="ks-link" onClick={() => void store.askForKeys()}>
          {s.handoff === "declined" ? "Ask again" : "Ask your other devices"}
        </button>
      )}
      {s.handoff !== "opening" && (
        <button type="button" className="ks-link" onClick={() => store.openRecoveryEntry()}>
          Use key
        </button>
      )}
    </div>
  );
}

export function ChatView({ pane = false }: { pane?: boolean; island?: boolean }) {
  const [s, d, store] = useApp();
  const friend = store.chatFriend;
  const room = friend?.roomId ?? null;
  const messages = room !== null ? (s.messages[room] ?? NO_MESSAGES) : NO_MESSAGES;
  const typing = room !== null && s.typing[room] === true;
  const hasMore = room !== null && s.hasMore[room] !== false;
  const first = friend ? Fmt.firstName(friend.displayName) : "";
  // While a note to this friend is recorded, the recording bar stands in for the composer, which keeps its state.
  const recordingHere = friend !== null && s.recording?.friendId === friend.id;

  const [draft, setDraft] = useState("");
  const [picking, setPicking] = useState<string | null>(null);
  const [replyTo, setReplyTo] = useState<ChatMessage | null>(null);
  const [editing, setEditing] = useState<ChatMessage | null>(null);
  const [viewing, setViewing] = useState<{ url: string; name: string } | null>(null);
  const beforeEdit = useRef("");
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const stuck = useRef(true);
  const backfill = useRef<{ height: number } | null>(null);
  const replyRef = useRef<((id: string) => void) | null>(null);

  const emoji = useEmojiComposer(input, draft, (text) => changeDraft(text), { pane, resetKey: friend?.id });

  useEffect(() => {
    if (friend === null) store.backToList();
  }, [friend, store]);

  // A new friend closes the picker, drops the reply and ends editing; the typed text stays.
  useEffect(() => {
    setPicking(null);
    setReplyTo(null);
    if (editing) endEditing();
  }, [friend?.id]);

  // The input takes the focus when the chat opens and when a recording gives the composer back.
  useEffect(() => {
    if (!recordingHere && finePointer()) input.current?.focus();
  }, [recordingHere]);

  // Editing ends when the message is gone or can no longer be edited.
  const editedNow = editing ? messages.find((m) => m.id === editing.id) : undefined;
  useEffect(() => {
    if (editing && (!editedNow || !canEdit(editedNow))) endEditing();
  });

  // While a picker is open: Escape closes it first, and a press outside its parts closes it.
  useEffect(() => {
    if (picking === null) return;
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.stopPropagation();
      e.preventDefault();
      setPicking(null);
    };
    const onDown = (e: PointerEvent) => {
      if (!(e.target instanceof Element && e.target.closest("[data-tapback]"))) setPicking(null);
    };
    window.addEventListener("keydown", onKey, true);
    document.addEventListener("pointerdown", onDown, true);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      document.removeEventListener("pointerdown", onDown, true);
    };
  }, [picking]);

  const newest = messages.at(-1)?.id;
  useLayoutEffect(() => {
    const el = list.current;
    if (!el) return;
    if (backfill.current) {
      el.scrollTop += el.scrollHeight - backfill.current.height;
      backfill.current = null;
    } else if (stuck.current) {
      el.scrollTop = el.scrollHeight;
    }
  }, [messages.length, newest, typing]);
  useLayoutEffect(() => {
    const el = list.current;
    if (el && stuck.current && !backfill.current) el.scrollTop = el.scrollHeight;
  });
  useEffect(() => {
    const el = list.current;
    if (!el) return;
    const observer = new ResizeObserver(() => {
      if (stuck.current) el.scrollTop = el.scrollHeight;
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, [friend !== null]);

  function onScroll() {
    const el = list.current;
    if (!el || room === null) return;
    stuck.current = isStuck(el);
    if (!wantsBackfill(el.scrollTop, hasMore, backfill.current !== null)) return;
    backfill.current = { height: el.scrollHeight };
    const clear = () => setTimeout(() => (backfill.current = null), BACKFILL_PAUSE_MS);
    store.loadMore(room).then(clear, clear);
  }

  function changeDraft(text: string) {
    setDraft(text);
    if (!editing && friend) store.typingChanged(text, friend.id);
  }

  function endEditing() {
    setEditing(null);
    setDraft(beforeEdit.current);
  }

  function startEditing(m: ChatMessage) {
    if (!canEdit(m)) return;
    setPicking(null);
    setReplyTo(null);
    if (!editing) beforeEdit.current = draft;
    setEditing(m);
    setDraft(m.text);
    requestAnimationFrame(() => {
      const box = input.current;
      if (!box) return;
      box.focus();
      box.setSelectionRange(box.value.length, box.value.length);
    });
  }

  function startReply(m: ChatMessage) {
    if (!canReply(m)) return;
    setPicking(null);
    if (editing) endEditing();
    setReplyTo(m);
    input.current?.focus();
  }
  replyRef.current = (id) => {
    const m = messages.find((x) => x.id === id);
    if (m) startReply(m);
  };
  useSwipeToReply(list, replyRef, friend !== null);

  function goToQuote(eventId: string) {
    const bubble = list.current?.querySelector<HTMLElement>(`[data-event="${CSS.escape(eventId)}"]`);
    if (!bubble) return;
    stuck.current = false;
    bubble.scrollIntoView({ behavior: "smooth", block: "center" });
    bubble.classList.remove("ks-flash");
    void bubble.offsetWidth;
    bubble.classList.add("ks-flash");
  }

  function send() {
    if (!friend) return;
    if (editing) {
      if (draft.trim() === "") return;
      const m = editing;
      endEditing();
      if (draft.trim() !== m.text.trim()) void store.editMessage(friend.id, m.id, draft);
      return;
    }
    if (draft.trim() === "") return;
    stuck.current = true;
    const replyEvent = replyTo?.eventId;
    setReplyTo(null);
    void store.send(draft, friend.id, replyEvent);
    setDraft("");
  }

  function onKeyDown(e: KeyboardEvent<HTMLInputElement>) {
    if (emoji.keyDown(e)) return;
    if (e.key === "Enter" && !e.nativeEvent.isComposing) {
      e.preventDefault();
      send();
    } else if (e.key === "Escape" && (editing || replyTo)) {
      e.stopPropagation();
      e.preventDefault();
      if (editing) endEditing();
      else setReplyTo(null);
    } else if (e.key === "ArrowUp" && draft === "" && !editing && !(e.shiftKey || e.altKey || e.metaKey || e.ctrlKey)) {
      const mine = [...messages].reverse().find(canEdit);
      if (mine) {
        e.preventDefault();
        startEditing(mine);
      }
    }
  }

  if (friend === null) return null;
  const delivered = deliveredUpTo(friend);
  const locked = s.e2ee.kind === "needs-key" && messages.some((m) => m.kind === "undecryptable");
  const chip = editing ?? replyTo;

  return (
    <div className={pane ? "ks-chat ks-pane ks-in" : "ks-chat ks-in"} style={{ animationDelay: pane ? "0.04s" : "0.12s" }}>
      <ChatHeader
        s={s}
        d={d}
        friend={friend}
        first={first}
        pane={pane}
        onBack={() => store.backToList()}
        onCollapse={() => store.collapse()}
      />
      {locked && <LockedLine s={s} store={store} />}
      <div className="ks-msgs ks-scroll" aria-live="polite" ref={list} onScroll={onScroll}>
        {messages.length === 0 && <div className="ks-sys">{s.chatReady ? `Say hi to ${first}` : "Connecting…"}</div>}
        {messages.length > 0 && hasMore && room !== null && (
          <button type="button" className="ks-link ks-sys" onClick={() => void store.loadMore(room)}>
            Load earlier messages
          </button>
        )}
        {messages.map((m) => (
          <Bubble
            key={m.id}
            m={m}
            receipt={m.own ? receipt(m, delivered) : undefined}
            friend={first}
            pane={pane}
            onRetry={() => void store.resend(friend.id, m.id)}
            onEdit={canEdit(m) ? () => startEditing(m) : undefined}
            onDelete={
              canDelete(m)
                ? () => {
                    setPicking(null);
                    void store.deleteMessage(friend.id, m.id);
                  }
                : undefined
            }
            picking={picking === m.id}
            onPicker={(open) => setPicking(open ? m.id : null)}
            onReact={(key) => {
              setPicking(null);
              void store.react(friend.id, m.id, key);
            }}
            onReply={() => startReply(m)}
            onQuote={goToQuote}
            onCopy={() => {
              setPicking(null);
              void store.copyMessage(m.text);
            }}
            onOpen={(url, name) => setViewing({ url, name })}
            onLoad={() => {
              const el = list.current;
              if (el && stuck.current) el.scrollTop = el.scrollHeight;
            }}
          />
        ))}
        {typing && (
          <div className="ks-typing" role="img" aria-label={`${first} is typing`}>
            <span />
            <span />
            <span />
          </div>
        )}
      </div>
      {chip && (
        <div className={editing ? "ks-attach" : "ks-attach ks-replying"}>
          <Icon name={editing ? "pencil" : "reply"} size={13} />
          <div style={{ flex: 1, minWidth: 0 }}>
            <div>{editing ? "Editing message" : chip.own ? "Replying to yourself" : `Replying to ${first}`}</div>
            <div className="ks-quote-text">{quoteText(chip)}</div>
          </div>
          <button
            type="button"
            className="ks-icon-btn ks-sm"
            aria-label={editing ? "Cancel edit" : "Cancel reply"}
            {...keepFocus}
            onClick={() => (editing ? endEditing() : setReplyTo(null))}
          >
            <Icon name="x" size={13} />
          </button>
        </div>
      )}
      {recordingHere && <RecordingBar />}
      <div className="ks-compose" hidden={recordingHere}>
        <label htmlFor="ks-chat-input" style={VISUALLY_HIDDEN}>
          Message {first}
        </label>
        <div className="ks-inbox">
          <input
            id="ks-chat-input"
            ref={input}
            className="ks-inbox-field"
            value={draft}
            placeholder={editing ? "Edit message" : `Message ${first}`}
            autoComplete="off"
            enterKeyHint={editing ? "done" : "send"}
            onChange={(e) => changeDraft(emoji.change(e.target.value, e.target.selectionStart ?? e.target.value.length))}
            onKeyDown={onKeyDown}
            onSelect={emoji.select}
          />
          {emoji.button}
          {!editing && (
            <button
              type="button"
              className="ks-in-btn"
              aria-label={`Nudge ${first}`}
              title={`Nudge ${first}`}
              {...keepFocus}
              onClick={() => void store.nudge(friend.id)}
            >
              <Icon name="zap" size={15} />
            </button>
          )}
        </div>
        {editing ? (
          <button
            type="button"
            className="ks-square ks-filled"
            aria-label="Save edit"
            title="Save edit"
            disabled={draft.trim() === ""}
            {...keepFocus}
            onClick={send}
          >
            <Icon name="check" size={15} />
          </button>
        ) : draft.trim() !== "" ? (
          <button type="button" className="ks-square ks-filled" aria-label="Send message" {...keepFocus} onClick={send}>
            <Icon name="send" size={15} />
          </button>
        ) : (
          <MicButton friendId={friend.id} label={`Record a voice note for ${first}`} />
        )}
        {emoji.popover}
      </div>
      {viewing && <Lightbox url={viewing.url} name={viewing.name} onClose={() => setViewing(null)} />}
    </div>
  );
}
