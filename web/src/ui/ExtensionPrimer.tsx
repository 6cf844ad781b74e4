// The browser-extension ask: inside the onboarding card, and as a sheet of its own with a back button.

import { useState } from "react";
import { config } from "../config";
import { extensionBrowser } from "../extension";
import { useApp } from "./hooks";
import { Icon } from "./icons";

export function ExtensionPrimerBody({ onClose }: { onClose: () => void }) {
  const [s, , store] = useApp();
  const [adding, setAdding] = useState(false);
  const browser = extensionBrowser() ?? "Chrome";
  if (s.extensionConnected)
    return (
      <div className="ks-primer ks-primer-done">
        <span className="ks-primer-tick">
          <Icon name="check" color="var(--ks-green)" />
        </span>
        <h2 className="ks-title">Counting in {browser}</h2>
        <p className="ks-subtitle">Your ChatGPT and Claude replies add to your score from now on, even with this tab closed.</p>
        <button type="button" className="ks-primary" onClick={onClose}>
          Done
        </button>
      </div>
    );
  const add = () => {
    if (config.extensionUrl) window.open(config.extensionUrl, "_blank", "noopener");
    store.answerExtension();
    setAdding(true);
  };
  const later = () => {
    store.answerExtension();
    onClose();
  };
  return (
    <div className="ks-primer">
      <h2 className="ks-title">Your chats score too</h2>
      <p className="ks-subtitle">Friends see you're in them, and the tokens add to your score.</p>
      <ol className="ks-primer-steps">
        <li className="ks-primer-step">
          <span className="ks-primer-n">1</span> You chat in ChatGPT or Claude, here in {browser}
        </li>
        <li className="ks-primer-step">
          <span className="ks-primer-n">2</span> Ambrel counts each reply's tokens, on your computer
        </li>
        <li className="ks-primer-step">
          <span className="ks-primer-n">3</span>
          <span>
            Friends see <span className="ks-primer-chip">ChatGPT · 1.2k</span>
            <span className="ks-fine"> Just the app, the model and the count, even with this tab closed.</span>
          </span>
        </li>
      </ol>
      <div className="ks-primer-never">
        <span className="ks-primer-label">
          <Icon name="lock" color="var(--ks-grey)" /> Never leaves your computer
        </span>
        Your prompts, the replies, chat titles, files or your account
      </div>
      {adding ? (
        <p className="ks-primer-wait" role="status">
          <span className="ks-primer-dots" aria-hidden="true">
            <span />
            <span />
            <span />
          </span>
          Follow the steps on the page that opened. This moves on by itself once Ambrel is in {browser}.
        </p>
      ) : (
        <button type="button" className="ks-primary" onClick={add}>
          Add to {browser}
        </button>
      )}
      <button type="button" className="ks-plain ks-link ks-primer-later" onClick={later}>
        {adding ? "Skip for now" : "Not now"}
      </button>
    </div>
  );
}

export function ExtensionPrimer({ onClose }: { onClose: () => void }) {
  return (
    <div className="ks-onb">
      <div className="ks-onb-head">
        <button type="button" className="ks-icon-btn" aria-label="Back" onClick={onClose}>
          <Icon name="left" />
        </button>
        <span className="ks-title">Browser extension</span>
      </div>
      <div className="ks-onb-body">
        <ExtensionPrimerBody onClose={onClose} />
      </div>
    </div>
  );
}
