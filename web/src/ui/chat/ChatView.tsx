// One conversation: the head, the locked-history line, the message list, the chips, the waiting picture and the composer.

import { useEffect, useLayoutEffect, useRef, useState, type ClipboardEvent, type KeyboardEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { canDelete, canEdit, canReply, quoteText, type ChatMessage } from "../../chat/messages";
import { Fmt } from "../../game";
import type { MarkupResult } from "../../markup";
import { firstFile } from "../../media";
import { deliveredUpTo, receipt } from "../../receipts";
import { canCaptureScreen, captureProblem, captureScreen, screenshotName } from "../../screenshot";
import type { AppStore, State } from "../../store";
import { useEmojiComposer } from "../emoji/useEmojiComposer";
import { finePointer, keepFocus } from "../emoji/useEmojiTable";
import { useApp } from "../hooks";
import { Icon } from "../icons";
import { MicButton } from "../voice/MicButton";
import { RecordingBar } from "../voice/RecordingBar";
import { Bubble } from "./Bubble";
import { ChatHeader } from "./ChatHeader";
import { Composer } from "./Composer";
import { Lightbox } from "./Lightbox";
import { Markup } from "./Markup";
import { SafetySheet, type SheetKind } from "./SafetySheet";
import { BACKFILL_PAUSE_MS, isStuck, keepAnchor, readingAnchor, wantsBackfill, type ReadingAnchor } from "./scrolling";
import { useDismiss } from "./useDismiss";
import { useFileDrop } from "./useFileDrop";
import { useSwipeToReply } from "./useSwipeToReply";
import { useWaitingPicture, type MarkupSource } from "./useWaitingPicture";
import { WaitingPicturePreview } from "./WaitingPicturePreview";

const NO_MESSAGES: ChatMessage[] = [];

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
  const [marking, setMarking] = useState<MarkupSource | null>(null);
  const [sheet, setSheet] = useState<SheetKind | null>(null);
  const pictures = useWaitingPicture((problem) => store.showToast(problem));
  const waiting = pictures.waiting;
  const drop = useFileDrop((file) => takeFile(file, file.name));
  const beforeEdit = useRef("");
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const root = useRef<HTMLDivElement>(null);
  const stuck = useRef(true);
  const reading = useRef<ReadingAnchor | null>(null);
  const backfilling = useRef(false);
  const replyRef = useRef<((id: string) => void) | null>(null);
  const friendNow = useRef(friend?.id);
  friendNow.current = friend?.id;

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
  useDismiss(
    picking !== null,
    (target) => target instanceof Element && target.closest("[data-tapback]") !== null,
    () => setPicking(null),
  );

  const newest = messages.at(-1)?.id;
  /**
   * The list follows the bottom; scrolled up, the message being read keeps its place when something above it
   * grows (a page of history, messages decrypted late, a picture of unknown size that has loaded).
   */
  function holdPlace() {
    const el = list.current;
    if (!el) return;
    if (stuck.current) el.scrollTop = el.scrollHeight;
    else if (reading.current) keepAnchor(el, reading.current);
  }
  useLayoutEffect(holdPlace, [messages.length, newest, typing]);
  useLayoutEffect(() => {
    const el = list.current;
    if (el && stuck.current) el.scrollTop = el.scrollHeight;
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
    reading.current = stuck.current ? null : readingAnchor(el);
    if (!wantsBackfill(el.scrollTop, hasMore, backfilling.current)) return;
    backfilling.current = true;
    const clear = () => setTimeout(() => (backfilling.current = false), BACKFILL_PAUSE_MS);
    store.loadMore(room).then(clear, clear);
  }

  function changeDraft(text: string) {
    setDraft(text);
    if (!editing && friend) store.typingChanged(text, friend.id);
  }

  /** Paste, drop, the file picker and the markup editor's result all come in here. */
  function takeFile(file: Blob, name: string, markup?: MarkupSource) {
    if (editing) return;
    if (pictures.take(file, name, markup) && finePointer()) input.current?.focus();
  }

  function onPaste(e: ClipboardEvent<HTMLInputElement>) {
    const file = firstFile(e.clipboardData.files);
    if (!file) return;
    e.preventDefault();
    takeFile(file, file.name);
  }

  async function screenshot() {
    try {
      const shot = await captureScreen();
      // The screen picker may have come in front of the window.
      store.desktop?.openWindow?.();
      setMarking({ source: shot, name: screenshotName(new Date()), shapes: [] });
    } catch (error) {
      const problem = captureProblem(error);
      if (problem !== null) store.showToast(problem);
    }
  }

  function markedUp(result: MarkupResult) {
    setMarking(null);
    const name = result.file instanceof File ? result.file.name : result.name;
    takeFile(result.file, name, { source: result.original, shapes: result.shapes, name: result.name });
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
    if (draft.trim() === "" && !waiting) return;
    stuck.current = true;
    const friendId = friend.id;
    const handed = { text: draft, reply: replyTo, picture: waiting };
    const replyEvent = replyTo?.eventId;
    setReplyTo(null);
    let sending: Promise<boolean>;
    if (waiting) {
      const size = waiting.w !== undefined && waiting.h !== undefined ? { w: waiting.w, h: waiting.h } : {};
      sending = store.sendImage(waiting.file, { name: waiting.name, ...size }, friendId, draft, replyEvent);
      pictures.drop();
    } else {
      sending = store.send(draft, friendId, replyEvent);
    }
    setDraft("");
    // Refused before it showed in the chat: it comes back, unless the person has moved on to another message.
    void sending.then((taken) => {
      if (taken || friendNow.current !== friendId) return;
      setDraft((text) => (text === "" ? handed.text : text));
      if (handed.reply) setReplyTo((reply) => reply ?? handed.reply);
      if (handed.picture) pictures.putBack(handed.picture);
    });
  }

  function onKeyDown(e: KeyboardEvent<HTMLInputElement>) {
    if (emoji.keyDown(e)) return;
    if (e.key === "Enter" && !e.nativeEvent.isComposing) {
      e.preventDefault();
      send();
    } else if (e.key === "Escape" && (editing || waiting || replyTo)) {
      // It stops here and doesn't back out of the chat.
      e.stopPropagation();
      e.preventDefault();
      if (editing) endEditing();
      else if (waiting) pictures.drop();
      else setReplyTo(null);
    } else if (
      e.key === "ArrowUp" &&
      draft === "" &&
      !waiting &&
      !editing &&
      !(e.shiftKey || e.altKey || e.metaKey || e.ctrlKey)
    ) {
      const mine = [...messages].reverse().find(canEdit);
      if (mine) {
        e.preventDefault();
        startEditing(mine);
      }
    }
  }

  /** The viewer and the editor cover the whole page, outside the pane's animated box that would hold them in. */
  const overlay = (node: ReactNode) => createPortal(node, root.current?.closest(".ks-root") ?? document.body);

  if (friend === null) return null;
  const delivered = deliveredUpTo(friend);
  const locked = s.e2ee.kind === "needs-key" && messages.some((m) => m.kind === "undecryptable");
  const chip = editing ?? replyTo;

  return (
    <div
      ref={root}
      className={pane ? "ks-chat ks-pane ks-in" : "ks-chat ks-in"}
      style={{ animationDelay: pane ? "0.04s" : "0.12s" }}
      {...drop.handlers}
    >
      <ChatHeader
        s={s}
        d={d}
        friend={friend}
        first={first}
        pane={pane}
        onBack={() => store.backToList()}
        onCollapse={() => store.collapse()}
        onMore={() => setSheet(sheet === null ? "menu" : null)}
        sheetOpen={sheet !== null}
      />
      {sheet !== null && <SafetySheet first={first} kind={sheet} onKind={setSheet} friendId={friend.id} />}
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
            onLoad={holdPlace}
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
      {waiting && !editing && (
        <WaitingPicturePreview
          picture={waiting}
          withText={draft.trim() !== ""}
          onMarkup={() => setMarking(waiting.markup ?? { source: waiting.file, name: waiting.name, shapes: [] })}
          onRemove={() => pictures.drop()}
        />
      )}
      {recordingHere && <RecordingBar />}
      <Composer
        hidden={recordingHere}
        mic={<MicButton friendId={friend.id} label={`Record a voice note for ${first}`} />}
        first={first}
        draft={draft}
        editing={editing !== null}
        pictureWaits={waiting !== null}
        input={input}
        emoji={emoji}
        onDraft={changeDraft}
        onKeyDown={onKeyDown}
        onPaste={onPaste}
        onFile={(file) => takeFile(file, file.name)}
        onScreenshot={canCaptureScreen() ? () => void screenshot() : undefined}
        onVoice={() => void store.startRecording(friend.id, "chat")}
        onNudge={() => void store.nudge(friend.id)}
        onSend={send}
      />
      {drop.dragging && (
        <div className="ks-dropzone">
          <Icon name="image" size={18} /> Drop an image to send it to {first}
        </div>
      )}
      {viewing && overlay(<Lightbox url={viewing.url} name={viewing.name} onClose={() => setViewing(null)} />)}
      {marking &&
        overlay(
          <Markup
            source={marking.source}
            name={marking.name}
            shapes={marking.shapes}
            onCancel={() => setMarking(null)}
            onDone={markedUp}
          />,
        )}
    </div>
  );
}
