// One conversation: the head, the locked-history line, the message list, the chips, the waiting picture and the composer.
// The composer's logic is its model's; the list and its bubbles draw again only for what changed in them.

import {
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  useSyncExternalStore,
  type ClipboardEvent,
  type KeyboardEvent,
  type ReactNode,
  type RefObject,
} from "react";
import { createPortal } from "react-dom";
import { canReply, quoteText, type ChatMessage } from "../../chat/messages";
import { Fmt } from "../../game";
import type { MarkupResult } from "../../markup";
import { firstFile } from "../../media";
import { deliveredUpTo } from "../../receipts";
import { canCaptureScreen, captureProblem, captureScreen, screenshotName } from "../../screenshot";
import { derive, type AppStore, type State } from "../../store";
import { useEmojiComposer } from "../emoji/useEmojiComposer";
import { finePointer, keepFocus } from "../emoji/useEmojiTable";
import { useSelect, useStore } from "../hooks";
import { Icon } from "../icons";
import { MicButton } from "../voice/MicButton";
import { RecordingBar } from "../voice/RecordingBar";
import { ChatHeader, headerInputs } from "./ChatHeader";
import { ComposerModel } from "./composerModel";
import { Composer } from "./Composer";
import { Lightbox } from "./Lightbox";
import { Markup } from "./Markup";
import { useDrawnRange } from "./drawnRange";
import { MessageList, type BubbleActions } from "./MessageList";
import { SafetySheet, type SheetKind } from "./SafetySheet";
import {
  BACKFILL_PAUSE_MS,
  BACKFILL_WITHIN,
  followsAfterScroll,
  keepAnchor,
  readingAnchor,
  wantsBackfill,
  type ListPlace,
  type ReadingAnchor,
} from "./scrolling";
import { useDismiss } from "./useDismiss";
import { useFileDrop } from "./useFileDrop";
import { useSwipeToReply } from "./useSwipeToReply";
import { useWaitingPicture, type MarkupSource } from "./useWaitingPicture";
import { WaitingPicturePreview } from "./WaitingPicturePreview";

const NO_MESSAGES: ChatMessage[] = [];
/** How many messages above a quoted one are drawn with it when it was not drawn yet. */
const QUOTE_CONTEXT = 10;

function LockedLine({ handoff, store }: { handoff: State["handoff"]; store: AppStore }) {
  const texts = {
    opening: "Unlocking earlier messages…",
    asking: "Asked · tap Allow on your other device",
    declined: "Your other device said Not me",
    idle: "Earlier messages are locked here",
  };
  return (
    <div className="ks-locked" role="status">
      <span style={{ color: handoff === "asking" ? "var(--ks-blue)" : "var(--ks-grey)" }}>
        <Icon name="lock" size={12} />
      </span>{" "}
      {texts[handoff]}
      {(handoff === "idle" || handoff === "declined") && (
        <button type="button" className="ks-link" onClick={() => void store.askForKeys()}>
          {handoff === "declined" ? "Ask again" : "Ask your other devices"}
        </button>
      )}
      {handoff !== "opening" && (
        <button type="button" className="ks-link" onClick={() => store.openRecoveryEntry()}>
          Use key
        </button>
      )}
    </div>
  );
}

/**
 * The head reads the friend's status, the scores and the toast line, which change far more often than the list;
 * it draws again when one of the values it shows changes, not at every change of the store.
 */
function ChatHead(props: { first: string; pane: boolean; sheetOpen: boolean; onMore: () => void }) {
  const store = useStore();
  const friend = useSelect((_s, st) => st.chatFriend);
  useSelect((s) => (friend === null ? null : headerInputs(s, friend)));
  if (friend === null) return null;
  const s = store.getState();
  return (
    <ChatHeader
      s={s}
      d={derive(s)}
      friend={friend}
      first={props.first}
      pane={props.pane}
      onBack={() => store.backToList()}
      onCollapse={() => store.collapse()}
      onMore={props.onMore}
      sheetOpen={props.sheetOpen}
    />
  );
}

/** The newest values of a render, for callbacks made once that must act on them. */
function useLatest<T>(value: T): RefObject<T> {
  const ref = useRef(value);
  ref.current = value;
  return ref;
}

export function ChatView({ pane = false }: { pane?: boolean; island?: boolean }) {
  const store = useStore();
  const friend = useSelect((_s, st) => st.chatFriend);
  const room = friend?.roomId ?? null;
  const messages = useSelect((s) => (room !== null ? (s.messages[room] ?? NO_MESSAGES) : NO_MESSAGES));
  const typing = useSelect((s) => room !== null && s.typing[room] === true);
  const hasMore = useSelect((s) => room !== null && s.hasMore[room] !== false);
  const chatReady = useSelect((s) => s.chatReady);
  const handoff = useSelect((s) => (s.e2ee.kind === "needs-key" ? s.handoff : null));
  const first = friend ? Fmt.firstName(friend.displayName) : "";
  // While a note to this friend is recorded, the recording bar stands in for the composer, which keeps its state.
  const recordingHere = useSelect((s) => friend !== null && s.recording?.friendId === friend.id);

  const [picking, setPicking] = useState<string | null>(null);
  const [viewing, setViewing] = useState<{ url: string; name: string } | null>(null);
  const [marking, setMarking] = useState<MarkupSource | null>(null);
  const [sheet, setSheet] = useState<SheetKind | null>(null);
  const pictures = useWaitingPicture((problem) => store.showToast(problem));
  const waiting = pictures.waiting;
  const drop = useFileDrop((file) => takeFile(file, file.name));
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const root = useRef<HTMLDivElement>(null);
  const stuck = useRef(true);
  /** Where the list stood at its last scroll event or its last scroll to the bottom. */
  const seen = useRef<ListPlace>({ scrollTop: 0, scrollHeight: 0 });
  const reading = useRef<ReadingAnchor | null>(null);
  const backfilling = useRef(false);
  const holdFrame = useRef(0);
  const replyRef = useRef<((id: string) => void) | null>(null);
  const friendNow = useRef(friend?.id);
  friendNow.current = friend?.id;
  const range = useDrawnRange(messages, room);
  /** A quoted message that was above the drawn ones: gone to once it is drawn. */
  const quoteDue = useRef<string | null>(null);

  const latest = useLatest({ friend, waiting, pictures });
  const [composer] = useState(
    () =>
      new ComposerModel({
        send: ({ text, replyTo, withPicture }) => {
          const { friend, waiting, pictures } = latest.current;
          if (!friend) return null;
          stuck.current = true;
          const friendId = friend.id;
          const picture = withPicture ? waiting : null;
          let sending: Promise<boolean>;
          if (picture) {
            const size = picture.w !== undefined && picture.h !== undefined ? { w: picture.w, h: picture.h } : {};
            sending = store.sendImage(picture.file, { name: picture.name, ...size }, friendId, text, replyTo);
          } else {
            sending = store.send(text, friendId, replyTo);
          }
          // Refused before it showed in the chat: it comes back while the same chat is open.
          return sending.then((taken) => {
            if (taken || friendNow.current !== friendId) return true;
            if (picture) pictures.putBack(picture);
            return false;
          });
        },
        edit: (id, text) => {
          const { friend } = latest.current;
          if (friend) void store.editMessage(friend.id, id, text);
        },
        typing: (text) => {
          const { friend } = latest.current;
          if (friend) store.typingChanged(text, friend.id);
        },
      }),
  );
  const { draft, replyTo, editing } = useSyncExternalStore(composer.subscribe, composer.getState);

  const emoji = useEmojiComposer(input, draft, (text) => composer.changeDraft(text), { pane, resetKey: friend?.id });

  useEffect(() => {
    if (friend === null) store.backToList();
  }, [friend, store]);

  // A new friend closes the picker, drops the reply and ends editing; the typed text stays.
  useEffect(() => {
    setPicking(null);
    composer.leave();
  }, [friend?.id, composer]);

  // The input takes the focus when the chat opens and when a recording gives the composer back.
  useEffect(() => {
    if (!recordingHere && finePointer()) input.current?.focus();
  }, [recordingHere]);

  // Editing ends when the message is gone or can no longer be edited.
  useEffect(() => composer.follow(messages), [messages, composer]);

  // While a picker is open: Escape closes it first, and a press outside its parts closes it.
  useDismiss(
    picking !== null,
    (target) => target instanceof Element && target.closest("[data-tapback]") !== null,
    () => setPicking(null),
  );

  /**
   * The list follows the bottom; scrolled up, the message being read keeps its place when something above it
   * grows (a page of history, messages decrypted late, a picture of unknown size that has loaded). Layout is
   * read once a frame, however many times the list was drawn in it.
   */
  const [toBottom] = useState(() => (el: HTMLElement) => {
    el.scrollTop = el.scrollHeight;
    seen.current = { scrollTop: el.scrollTop, scrollHeight: el.scrollHeight };
  });
  const [holdPlace] = useState(() => () => {
    if (holdFrame.current !== 0) return;
    holdFrame.current = requestAnimationFrame(() => {
      holdFrame.current = 0;
      const el = list.current;
      if (!el) return;
      if (stuck.current) toBottom(el);
      else if (reading.current) keepAnchor(el, reading.current);
    });
  });
  useEffect(() => () => cancelAnimationFrame(holdFrame.current), []);
  useEffect(() => {
    const el = list.current;
    if (!el) return;
    const observer = new ResizeObserver(() => {
      if (stuck.current) toBottom(el);
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, [friend !== null]);

  const onScroll = useLatestCallback(() => {
    const el = list.current;
    if (!el || room === null) return;
    stuck.current = followsAfterScroll(stuck.current, seen.current, el);
    seen.current = { scrollTop: el.scrollTop, scrollHeight: el.scrollHeight };
    reading.current = stuck.current ? null : readingAnchor(el);
    if (!stuck.current) range.hold();
    // Loaded messages above are drawn before any history is asked for.
    if (el.scrollTop < BACKFILL_WITHIN && range.reveal()) return;
    if (!wantsBackfill(el.scrollTop, hasMore, backfilling.current)) return;
    backfilling.current = true;
    range.fromOldest();
    const clear = () => setTimeout(() => (backfilling.current = false), BACKFILL_PAUSE_MS);
    store.loadMore(room).then(clear, clear);
  });
  const loadMore = useLatestCallback(() => {
    const el = list.current;
    if (room === null || !el) return;
    // Older messages were asked for: the list stops following the bottom, the message in view keeps its place.
    stuck.current = false;
    reading.current = readingAnchor(el);
    if (range.reveal()) return;
    range.fromOldest();
    void store.loadMore(room);
  });

  /** Paste, drop, the file picker and the markup editor's result all come in here. */
  function takeFile(file: Blob, name: string, markup?: MarkupSource) {
    if (composer.getState().editing) return;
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

  function startEditing(m: ChatMessage) {
    setPicking(null);
    if (!composer.startEditing(m)) return;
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
    composer.startReply(m);
    input.current?.focus();
  }
  replyRef.current = (id) => {
    const m = messages.find((x) => x.id === id);
    if (m) startReply(m);
  };
  useSwipeToReply(list, replyRef, friend !== null);

  function goToQuote(eventId: string) {
    const bubble = list.current?.querySelector<HTMLElement>(`[data-event="${CSS.escape(eventId)}"]`);
    if (!bubble) {
      const index = messages.findIndex((m) => m.eventId === eventId);
      if (index < 0 || index >= range.hidden) return;
      quoteDue.current = eventId;
      // A few before it, so that it can stand in the middle of the list.
      range.include(Math.max(0, index - QUOTE_CONTEXT));
      return;
    }
    stuck.current = false;
    // No place is held any more: holding it would stop the smooth scroll on its way.
    reading.current = null;
    bubble.scrollIntoView({ behavior: "smooth", block: "center" });
    bubble.classList.remove("ks-flash");
    void bubble.offsetWidth;
    bubble.classList.add("ks-flash");
  }

  // Following the bottom, new messages push the oldest drawn ones out (`LET_GO` at a time).
  const newestId = messages.at(-1)?.id;
  useLayoutEffect(() => {
    if (stuck.current) range.newest();
  }, [newestId]);

  useLayoutEffect(() => {
    const due = quoteDue.current;
    quoteDue.current = null;
    if (due !== null) goToQuote(due);
  }, [range.drawn]);

  const bubbleLatest = useLatest({ friend, startEditing, startReply, goToQuote });
  const [actions] = useState<BubbleActions>(() => {
    const act = (run: (friendId: string) => void) => {
      const friend = bubbleLatest.current.friend;
      if (friend) run(friend.id);
    };
    return {
      retry: (m) => act((id) => void store.resend(id, m.id)),
      edit: (m) => bubbleLatest.current.startEditing(m),
      delete: (m) => {
        setPicking(null);
        act((id) => void store.deleteMessage(id, m.id));
      },
      picker: (m, open) => setPicking(open ? m.id : null),
      react: (m, key) => {
        setPicking(null);
        act((id) => void store.react(id, m.id, key));
      },
      reply: (m) => bubbleLatest.current.startReply(m),
      quote: (eventId) => bubbleLatest.current.goToQuote(eventId),
      copy: (m) => {
        setPicking(null);
        void store.copyMessage(m.text);
      },
      open: (url, name) => setViewing({ url, name }),
      loaded: holdPlace,
    };
  });

  function send() {
    if (composer.send(waiting !== null) === "sent" && waiting) pictures.drop();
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
      if (editing) composer.endEditing();
      else if (waiting) pictures.drop();
      else composer.cancelReply();
    } else if (
      e.key === "ArrowUp" &&
      draft === "" &&
      !waiting &&
      !editing &&
      !(e.shiftKey || e.altKey || e.metaKey || e.ctrlKey)
    ) {
      const mine = composer.lastEditable(messages);
      if (mine) {
        e.preventDefault();
        startEditing(mine);
      }
    }
  }

  /** The viewer and the editor cover the whole page, outside the pane's animated box that would hold them in. */
  const overlay = (node: ReactNode) => createPortal(node, root.current?.closest(".ks-root") ?? document.body);

  if (friend === null) return null;
  const locked = handoff !== null && messages.some((m) => m.kind === "undecryptable");
  const chip = editing ?? replyTo;

  return (
    <div
      ref={root}
      className={pane ? "ks-chat ks-pane ks-in" : "ks-chat ks-in"}
      style={{ animationDelay: pane ? "0.04s" : "0.12s" }}
      {...drop.handlers}
    >
      <ChatHead first={first} pane={pane} onMore={() => setSheet(sheet === null ? "menu" : null)} sheetOpen={sheet !== null} />
      {sheet !== null && <SafetySheet first={first} kind={sheet} onKind={setSheet} friendId={friend.id} />}
      {locked && <LockedLine handoff={handoff} store={store} />}
      <MessageList
        box={list}
        messages={range.drawn}
        friend={first}
        pane={pane}
        delivered={deliveredUpTo(friend)}
        picking={picking}
        typing={typing}
        hasMore={(hasMore || range.hidden > 0) && room !== null}
        chatReady={chatReady}
        actions={actions}
        onScroll={onScroll}
        onLoadMore={loadMore}
        onDrawn={holdPlace}
      />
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
            onClick={() => (editing ? composer.endEditing() : composer.cancelReply())}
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
        onDraft={(text) => composer.changeDraft(text)}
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

/** A callback that keeps its identity across renders and always runs the newest version. */
function useLatestCallback<A extends unknown[]>(run: (...args: A) => void): (...args: A) => void {
  const latest = useLatest(run);
  const [stable] = useState(
    () =>
      (...args: A) =>
        latest.current(...args),
  );
  return stable;
}
