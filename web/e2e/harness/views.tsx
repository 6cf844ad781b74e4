// The views the harness can mount by name; each gets the store (content views through its context).

import type { ComponentType, ReactNode } from "react";
import type { AppStore } from "../../src/store";
import { Desktop } from "../../src/ui/Desktop";
import { StoreContext } from "../../src/ui/hooks";
import { Icon, ICON_NAMES, Mark, StatusIcon } from "../../src/ui/icons";
import { Island } from "../../src/ui/Island";
import { EmojiBox } from "./EmojiBox";
import { LiveView } from "../../src/ui/LiveView";
import { Messenger } from "../../src/ui/Messenger";
import { Page } from "../../src/ui/Page";
import { MessageBanner } from "../../src/ui/MessageBanner";
import { BuddyList } from "../../src/ui/list/BuddyList";
import { PeekView } from "../../src/ui/PeekView";
import { EncryptionSettings, RecoveryEnterStep, RecoveryNewStep } from "../../src/ui/recovery";
import { VoiceNote } from "../../src/ui/voice/VoiceNote";
import { ChatView } from "../../src/ui/chat/ChatView";
import type { ChatVoice } from "../../src/chat/messages";
import { Leaderboard, Settings } from "../../src/ui/sheets";
import { Onboarding } from "../../src/ui/Onboarding";

export interface ViewProps {
  store: AppStore;
  /** Extra props the test passed for this view. */
  props: Record<string, unknown>;
  /** Records a view's callback (say a reported height) for the test to read. */
  record: (name: string, ...args: unknown[]) => void;
}

function inContext(store: AppStore, children: ReactNode) {
  return (
    <StoreContext.Provider value={store}>
      <div className="ks-root">{children}</div>
    </StoreContext.Provider>
  );
}

/** A view that takes presses outside the island's shape, which the root lets through. */
function interactive(store: AppStore, children: ReactNode) {
  return inContext(store, <div style={{ width: 400, maxWidth: "100%", pointerEvents: "auto" }}>{children}</div>);
}

export const VIEWS: Record<string, ComponentType<ViewProps>> = {
  Island: ({ store, props }) => <Island store={store} {...props} />,
  Desktop: ({ store, props }) => <Desktop store={store} {...props} />,
  Messenger: ({ store }) => (
    <div style={{ width: "100vw", height: "100vh" }}>
      <Messenger store={store} />
    </div>
  ),
  /** The whole browser page around the messenger. */
  Page: ({ store }) => <Page store={store} />,
  PeekView: ({ store }) => inContext(store, <PeekView />),
  LiveView: ({ store }) => inContext(store, <LiveView />),
  MessageBanner: ({ store, record }) => inContext(store, <MessageBanner onHeight={(h) => record("onHeight", h)} />),
  BuddyList: ({ store, props, record }) =>
    interactive(store, <BuddyList {...props} onResizing={(on) => record("onResizing", on)} />),
  RecoveryNewStep: ({ store }) => interactive(store, <RecoveryNewStep />),
  RecoveryEnterStep: ({ store }) => interactive(store, <RecoveryEnterStep />),
  EncryptionSettings: ({ store }) => interactive(store, <EncryptionSettings />),
  Leaderboard: ({ store, props, record }) =>
    interactive(store, <Leaderboard {...props} onHeight={(h) => record("onHeight", h)} />),
  Settings: ({ store, props, record }) => interactive(store, <Settings {...props} onHeight={(h) => record("onHeight", h)} />),
  Onboarding: ({ store, props }) => interactive(store, <Onboarding {...props} />),
  EmojiBox: ({ store, props, record }) => inContext(store, <EmojiBox {...props} onSend={(text) => record("send", text)} />),
  /** One voice note's bubble per entry of `props.notes`, each in its own row. */
  VoiceNotes: ({ store, props }) =>
    interactive(
      store,
      (props.notes as ChatVoice[]).map((voice, i) => (
        <div key={i} className="ks-note-row">
          <VoiceNote voice={voice} />
        </div>
      )),
    ),
  /** The chat pane in a box of the messenger's size (`props.height`, default 420). */
  ChatView: ({ store, props }) =>
    inContext(
      store,
      <div
        style={{
          height: (props.height as number) ?? 420,
          width: 480,
          display: "flex",
          flexDirection: "column",
          pointerEvents: "auto",
        }}
      >
        <ChatView pane={props.pane === true} />
      </div>,
    ),
  Icons: () => (
    <div className="ks-root" style={{ color: "#fff" }}>
      {ICON_NAMES.map((name) => (
        <Icon key={name} name={name} />
      ))}
      {(["burning", "vibing", "online", "idle", "offline"] as const).map((state) => (
        <StatusIcon key={state} state={state} />
      ))}
      <Mark />
    </div>
  ),
};
