// The recovery key's pieces: the hand-off status line, the key box and the key form.

import { useState, type FormEvent } from "react";
import type { Handoff } from "../../store";
import { useApp } from "../hooks";
import { Icon, type IconName } from "../icons";

const HANDOFF: Record<Handoff, { icon: IconName; color: string; text: string; ask: string | null }> = {
  asking: { icon: "key", color: "var(--ks-blue)", text: "Asked. Open Ambrel on another device and tap Allow.", ask: null },
  opening: { icon: "key", color: "var(--ks-blue)", text: "Unlocking your earlier messages…", ask: null },
  declined: { icon: "lock", color: "var(--ks-grey)", text: "Your other device said Not me.", ask: "Ask again" },
  idle: {
    icon: "lock",
    color: "var(--ks-grey)",
    text: "A device you're signed in on can send them.",
    ask: "Ask your other devices",
  },
};

/** How a recovery key begins: its published prefix, then the rest of two groups of four. */
const KEY_PLACEHOLDER = "EsTy 8Qnm…";

/** Where this device's ask for the keys stands; only while earlier messages are locked here. */
export function HandoffStatus() {
  const [s, , store] = useApp();
  if (s.e2ee.kind !== "needs-key") return null;
  const row = HANDOFF[s.handoff];
  return (
    <div className="ks-handoff ks-row-inline" role="status">
      <Icon name={row.icon} size={12} width={2.4} color={row.color} />
      <span className="ks-sub">{row.text}</span>
      {row.ask && (
        <button type="button" className="ks-link" onClick={() => void store.askForKeys()}>
          {row.ask}
        </button>
      )}
    </div>
  );
}

export function RecoveryKeyBox({ recoveryKey }: { recoveryKey: string }) {
  const select = (node: HTMLElement) => {
    const selection = globalThis.getSelection?.();
    if (!selection) return;
    const range = document.createRange();
    range.selectNodeContents(node);
    selection.removeAllRanges();
    selection.addRange(range);
  };
  return (
    <div
      className="ks-key"
      role="textbox"
      aria-readonly="true"
      aria-label="Recovery key"
      onClick={(event) => select(event.currentTarget)}
    >
      {recoveryKey}
    </div>
  );
}

export function RecoveryKeyForm({ compact = false }: { compact?: boolean }) {
  const [s, , store] = useApp();
  const [text, setText] = useState("");
  const busy = s.recovery.busy;
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (busy || text.trim() === "") return;
    void store.enterRecoveryKey(text);
  };
  return (
    <form className="ks-col" onSubmit={submit} style={{ display: "flex", flexDirection: "column", gap: 8 }}>
      <textarea
        className="ks-field ks-textarea ks-key-input"
        aria-label="Recovery key"
        placeholder={KEY_PLACEHOLDER}
        autoComplete="off"
        spellCheck={false}
        autoCapitalize="off"
        autoCorrect="off"
        style={compact ? { height: 52 } : undefined}
        value={text}
        onChange={(event) => setText(event.target.value)}
      />
      <button
        type="submit"
        className={compact ? "ks-pill" : "ks-primary"}
        style={compact ? { alignSelf: "flex-start" } : undefined}
        disabled={busy || text.trim() === ""}
      >
        {busy ? "Restoring…" : "Use recovery key"}
      </button>
      {s.recovery.error && (
        <p className="ks-error" role="alert">
          {s.recovery.error}
        </p>
      )}
    </form>
  );
}
