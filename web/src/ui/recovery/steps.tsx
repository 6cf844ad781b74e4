// The onboarding's two recovery steps: save the new key, or bring earlier messages to a new device.

import { useApp } from "../hooks";
import { HandoffStatus, RecoveryKeyBox, RecoveryKeyForm } from "./parts";

export function RecoveryNewStep() {
  const [s, , store] = useApp();
  const recoveryKey = s.e2ee.kind === "new-key" ? s.e2ee.recoveryKey : (store.heldRecoveryKey() ?? "");
  return (
    <>
      <h2 className="ks-title">Save your recovery key</h2>
      <p className="ks-subtitle">
        Your chats are end-to-end encrypted. When you sign in somewhere new, tap Allow here and your chats come along. Keep this
        key for when there's no device to tap. Nobody can recover it for you, Ambrel included.
      </p>
      <RecoveryKeyBox recoveryKey={recoveryKey} />
      <div className="ks-row-inline">
        <button type="button" className="ks-pill ks-pill-quiet" onClick={() => void store.copyRecoveryKey()}>
          Copy
        </button>
        <button type="button" className="ks-primary" style={{ flex: 1 }} onClick={() => store.confirmRecoverySaved()}>
          I've saved it
        </button>
      </div>
      {s.toast && (
        <p className="ks-note" role="status">
          {s.toast}
        </p>
      )}
    </>
  );
}

export function RecoveryEnterStep() {
  const [s, , store] = useApp();
  return (
    <>
      <h2 className="ks-title">See your earlier messages</h2>
      <p className="ks-subtitle">
        New messages work already. For earlier ones, tap Allow on a device you're signed in on, or enter your recovery key.
      </p>
      <HandoffStatus />
      <RecoveryKeyForm />
      <div className="ks-row-inline">
        <span className="ks-split" />
        <button type="button" className="ks-link" disabled={s.recovery.busy} onClick={() => store.skipRecovery()}>
          Not now
        </button>
      </div>
    </>
  );
}
