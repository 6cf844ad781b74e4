// The messenger window: the buddy list beside the open chat or a sheet, one pane at a time on a phone.

import { useEffect, type ReactNode } from "react";
import { burningByScore, Fmt } from "../game";
import { nameList } from "../nudges";
import type { AppStore, Friend, Mode } from "../store";
import { StoreContext, useApp, useSelect, useStore } from "./hooks";
import { Icon } from "./icons";
import { shakeClass } from "./shake";
import { Onboarding } from "./Onboarding";
import { ExtensionPrimer } from "./ExtensionPrimer";
import { BuddyList } from "./list/BuddyList";
import { ChatView } from "./chat/ChatView";
import { Leaderboard, Settings } from "./sheets";
import { VoiceReplyPill } from "./voice/VoiceReplyPill";

export interface MessengerProps {
  store: AppStore;
  devLogin?: boolean;
}

const MAIN_MODES: ReadonlySet<Mode> = new Set(["chat", "settings", "onboarding", "board", "extension"]);

/** The burning line of the empty pane: names by score, then "is" or "are", or null when nobody burns. */
export function burningLine(friends: readonly Friend[], scoreOf: (friend: Friend) => number): string | null {
  const burning = burningByScore(friends, scoreOf);
  if (burning.length === 0) return null;
  const names = burning.map((f) => Fmt.firstName(f.displayName));
  return `${nameList(names)} ${burning.length === 1 ? "is" : "are"} burning right now.`;
}

export function Messenger({ store, devLogin = false }: MessengerProps) {
  return (
    <StoreContext.Provider value={store}>
      <MessengerWindow devLogin={devLogin} />
    </StoreContext.Provider>
  );
}

function MessengerWindow({ devLogin }: { devLogin: boolean }) {
  const store = useStore();
  // Only what the window itself draws: the panes below read the state they show themselves.
  const s = useSelect((s) => ({ phase: s.phase, mode: s.mode, shake: s.shake, toast: s.toast, chatFriendId: s.chatFriendId }));
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") store.pressEscape("messenger");
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [store]);
  if (s.phase === "launching") return null;
  if (s.phase === "signIn")
    return (
      <div className="ks-root ks-messenger ks-m-signin">
        <div className="ks-m-card ks-scroll">
          <Onboarding devLogin={devLogin} />
        </div>
      </div>
    );
  const main = MAIN_MODES.has(s.mode);
  return (
    <div
      className={["ks-root", "ks-messenger", shakeClass(s.shake)].filter(Boolean).join(" ")}
      data-pane={main ? "main" : "side"}
      data-mode={s.mode}
    >
      <aside className="ks-m-side" aria-label="Friends">
        <BuddyList sidebar />
      </aside>
      <div className="ks-m-main">
        <MainPane mode={s.mode} chatFriendId={s.chatFriendId} store={store} devLogin={devLogin} />
      </div>
      <VoiceReplyPill />
      {s.toast && (
        <div className="ks-m-toast" role="status" key={s.toast}>
          {s.toast}
        </div>
      )}
    </div>
  );
}

interface MainPaneProps {
  mode: Mode;
  chatFriendId: string | null;
  store: AppStore;
  devLogin: boolean;
}

function MainPane({ mode, chatFriendId, store, devLogin }: MainPaneProps) {
  switch (mode) {
    case "chat":
      return <ChatView pane key={chatFriendId ?? ""} />;
    case "settings":
      return (
        <Sheet>
          <Settings pane />
        </Sheet>
      );
    case "board":
      return (
        <Sheet>
          <Leaderboard pane />
        </Sheet>
      );
    case "onboarding":
      return (
        <Sheet>
          <Onboarding devLogin={devLogin} />
        </Sheet>
      );
    case "extension":
      return (
        <Sheet>
          <ExtensionPrimer onClose={() => store.closeExtension()} />
        </Sheet>
      );
    default:
      return <EmptyPane />;
  }
}

function Sheet({ children }: { children: ReactNode }) {
  return <div className="ks-m-sheet ks-scroll">{children}</div>;
}

function EmptyPane() {
  const [s, d, store] = useApp();
  const friends = Object.values(s.friends);
  const line = burningLine(friends, d.scoreOf);
  return (
    <div className="ks-m-empty ks-in">
      <div>
        <Icon name="chat" size={30} width={1.8} color="var(--ks-my-bubble)" />
        {friends.length === 0 ? (
          <>
            <p>
              <b>Nobody here yet</b>
            </p>
            <p>Invite a friend and you'll see what their agents are up to while you chat.</p>
            <button type="button" className="ks-primary ks-quiet" onClick={() => store.findFriends()}>
              Find friends
            </button>
          </>
        ) : (
          <>
            <p>
              <b>Pick a friend to talk to</b>
            </p>
            {line && <p>{line}</p>}
          </>
        )}
      </div>
    </div>
  );
}
