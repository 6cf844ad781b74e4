// Settings' encryption section: the state as a tag, the recovery key to show, or the ways to unlock.

import { useState } from "react";
import type { E2eeState } from "../../store";
import { useApp } from "../hooks";
import { Icon } from "../icons";
import { HandoffStatus, RecoveryKeyBox, RecoveryKeyForm } from "./parts";

export function encryptionStatus(e2ee: E2eeState): string {
  switch (e2ee.kind) {
    case "ready":
      return e2ee.backup ? "On · backed up" : "On";
    case "new-key":
      return "On · save your recovery key";
    case "needs-key":
      return "On · earlier messages locked here";
    case "checking":
      return "Setting up…";
    case "off":
      return "Not available in this browser";
    case "error":
      return "Couldn't set up";
  }
}

export function EncryptionSettings() {
  const [s, , store] = useApp();
  const [showing, setShowing] = useState(false);
  const e2ee = s.e2ee;
  const held = store.heldRecoveryKey();
  const canShow = held !== null && (e2ee.kind === "ready" || e2ee.kind === "new-key");
  const fine = e2ee.kind === "error" ? e2ee.message : e2ee.kind === "off" ? e2ee.reason : undefined;
  return (
    <>
      <div className="ks-set-row">
        <span className="ks-row-inline">
          <Icon name="lock" size={13} color="var(--ks-secondary)" /> End-to-end encryption
        </span>
        <span className="ks-tag" style={{ color: e2ee.kind === "ready" ? "var(--ks-green)" : "var(--ks-grey)" }}>
          {encryptionStatus(e2ee)}
        </span>
      </div>
      {fine && <p className="ks-fine">{fine}</p>}
      {canShow && (
        <>
          <button type="button" className="ks-setting-btn" aria-expanded={showing} onClick={() => setShowing(!showing)}>
            <Icon name="key" size={14} /> {showing ? "Hide recovery key" : "Show recovery key"}
          </button>
          {showing && (
            <>
              <RecoveryKeyBox recoveryKey={held} />
              <button
                type="button"
                className="ks-pill ks-pill-quiet"
                style={{ alignSelf: "flex-start" }}
                onClick={() => void store.copyRecoveryKey()}
              >
                Copy
              </button>
            </>
          )}
        </>
      )}
      {e2ee.kind === "needs-key" && (
        <>
          <HandoffStatus />
          <p className="ks-fine">Or enter your recovery key.</p>
          <RecoveryKeyForm compact />
        </>
      )}
    </>
  );
}
