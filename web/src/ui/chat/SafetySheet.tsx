// The chat's safety sheet: a menu of Report, Remove and Block, and the question or form each one asks.

import { useState, type KeyboardEvent } from "react";
import type { ReportCategory } from "@ambrel/protocol";
import { useStore } from "../hooks";
import { Icon } from "../icons";

export type SheetKind = "menu" | "report" | "remove" | "block";

export interface SafetySheetProps {
  first: string;
  kind: SheetKind;
  /** Changes the kind; null closes the sheet. */
  onKind: (kind: SheetKind | null) => void;
  friendId: string;
}

const CATEGORIES: readonly { label: string; category: ReportCategory }[] = [
  { label: "Spam", category: "spam" },
  { label: "Harassment", category: "harassment" },
  { label: "Impersonation", category: "impersonation" },
  { label: "Fake scores", category: "cheating" },
  { label: "Other", category: "other" },
];
const MAX_REASON = 1000;
/** Under the head's more button. */
const MENU_PLACE = { top: 44, right: 10 } as const;

function Question(props: {
  label: string;
  title: string;
  text: string;
  action: string;
  onYes: () => void;
  onCancel: () => void;
}) {
  return (
    <div className="ks-panel" role="alertdialog" aria-label={props.label}>
      <p>
        <b>{props.title}</b>
      </p>
      <p>{props.text}</p>
      <div className="ks-row-inline">
        <button type="button" className="ks-danger" onClick={props.onYes}>
          {props.action}
        </button>
        <button type="button" className="ks-plain" autoFocus onClick={props.onCancel}>
          Cancel
        </button>
      </div>
    </div>
  );
}

export function SafetySheet({ first, kind, onKind, friendId }: SafetySheetProps) {
  const store = useStore();
  // The sheet lives while it is open, so its choices start fresh each time it opens and survive switching kinds.
  const [category, setCategory] = useState<ReportCategory>("spam");
  const [reason, setReason] = useState("");
  const close = () => onKind(null);

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key !== "Escape") return;
    e.preventDefault();
    e.stopPropagation();
    close();
  };
  const report = (alsoBlock: boolean) => {
    close();
    void store.report(friendId, { category, reason, alsoBlock });
  };

  return (
    <div className="ks-sheet-over" onKeyDown={onKeyDown}>
      {kind === "menu" && (
        <div className="ks-menu" role="menu" aria-label={`More for ${first}`} style={MENU_PLACE}>
          <button type="button" className="ks-menu-item" role="menuitem" autoFocus onClick={() => onKind("report")}>
            <Icon name="flag" size={14} /> Report {first}…
          </button>
          <button type="button" className="ks-menu-item" role="menuitem" onClick={() => onKind("remove")}>
            <Icon name="userMinus" size={14} /> Remove {first}…
          </button>
          <button type="button" className="ks-menu-item ks-danger-text" role="menuitem" onClick={() => onKind("block")}>
            <Icon name="ban" size={14} /> Block {first}…
          </button>
        </div>
      )}
      {kind === "remove" && (
        <Question
          label={`Remove ${first}`}
          title={`Remove ${first}?`}
          text="You'll stop seeing each other's status. You can add each other again later."
          action="Remove"
          onYes={() => {
            close();
            void store.unfriend(friendId);
          }}
          onCancel={close}
        />
      )}
      {kind === "block" && (
        <Question
          label={`Block ${first}`}
          title={`Block ${first}?`}
          text={`You'll stop seeing each other and ${first} can't message you.`}
          action="Block"
          onYes={() => {
            close();
            void store.block(friendId);
          }}
          onCancel={close}
        />
      )}
      {kind === "report" && (
        <div className="ks-panel" role="dialog" aria-label={`Report ${first}`}>
          <p>
            <b>Report {first}</b>
          </p>
          <div className="ks-chips" role="radiogroup" aria-label="What's wrong">
            {CATEGORIES.map((c) => (
              <button
                key={c.category}
                type="button"
                autoFocus={c.category === "spam"}
                role="radio"
                aria-checked={c.category === category}
                className={c.category === category ? "ks-chip ks-on" : "ks-chip"}
                onClick={() => setCategory(c.category)}
              >
                {c.label}
              </button>
            ))}
          </div>
          <textarea
            className="ks-field ks-textarea"
            placeholder="What happened? (optional)"
            aria-label="What happened"
            maxLength={MAX_REASON}
            value={reason}
            onChange={(e) => setReason(e.target.value)}
          />
          <div className="ks-row-inline">
            <button type="button" className="ks-plain" onClick={() => report(false)}>
              Report
            </button>
            <button type="button" className="ks-danger" onClick={() => report(true)}>
              Report and block
            </button>
            <button type="button" className="ks-plain" onClick={close}>
              Cancel
            </button>
          </div>
        </div>
      )}
    </div>
  );
}
