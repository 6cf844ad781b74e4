// The Settings sheet: sound, the messenger's place, the extension, encryption, privacy, Slack, blocks, account.

import type { ReactNode } from "react";
import { config } from "../../config";
import { useApp } from "../hooks";
import { Icon } from "../icons";
import { EncryptionSettings } from "../recovery";
import { useReportedHeight } from "../useHeight";
import { SheetHead } from "./SheetHead";
import { checkedStyle, extensionNote, extensionStatus, messengerNote, siteDomain, type ShellStyleChoice } from "./settingsText";

const STYLES: ReadonlyArray<{ id: ShellStyleChoice; label: string }> = [
  { id: "tray", label: "Taskbar" },
  { id: "notch", label: "Notch" },
];

export function Settings({ onHeight, pane = false }: { onHeight?: (height: number) => void; pane?: boolean }) {
  const [s, , store] = useApp();
  const ref = useReportedHeight<HTMLDivElement>(onHeight);
  const desktop = store.desktop;
  const setStyle = desktop?.setStyle?.bind(desktop);
  const extensionState = extensionStatus(s);
  return (
    <div className="ks-onb ks-settings" ref={ref}>
      <SheetHead title="Settings" pane={pane} onBack={() => store.closeSettings()} onCollapse={() => store.collapse()} />
      <div className="ks-onb-body">
        <Section title="General">
          <Switch label="Sounds" on={s.soundOn} onChange={() => store.toggleSound()} />
        </Section>
        {setStyle && (
          <Section title="Messenger">
            <div className="ks-seg" role="radiogroup" aria-label="Where Ambrel lives">
              {STYLES.map((style) => {
                const checked = checkedStyle(s.layout) === style.id;
                return (
                  <button
                    key={style.id}
                    type="button"
                    role="radio"
                    aria-checked={checked}
                    className={checked ? "ks-seg-btn ks-on" : "ks-seg-btn"}
                    onClick={() => setStyle(style.id)}
                  >
                    {style.label}
                  </button>
                );
              })}
            </div>
            <p className="ks-fine">{messengerNote(s.layout)}</p>
          </Section>
        )}
        {(s.extensionConnected || store.canOfferExtension) && (
          <Section title="Tracking">
            <div className="ks-set-row">
              <span>Browser extension</span>
              {extensionState ? (
                <span className="ks-fine">{extensionState}</span>
              ) : (
                <button type="button" className="ks-pill" onClick={() => store.openExtension()}>
                  Add
                </button>
              )}
            </div>
            <p className="ks-fine">{extensionNote(s)}</p>
          </Section>
        )}
        <Section title="Encryption">
          <EncryptionSettings />
        </Section>
        <Section title="Privacy">
          <Switch
            label="Let people who have my email find me on Ambrel"
            on={s.me?.discoverable !== false}
            onChange={(on) => store.setDiscoverable(on)}
          />
          <p className="ks-fine">Invite links still work when this is off.</p>
          <Switch
            label="Show me on the global leaderboard"
            on={s.me?.onLeaderboard !== false}
            onChange={(on) => store.setOnLeaderboard(on)}
          />
          <p className="ks-fine">
            In Ambrel and at {siteDomain(config)}: your first name and initial, and the tokens your agents burn. Friends always
            see you.
          </p>
        </Section>
        {s.providers?.slackConnect && (
          <Section title="Slack">
            {s.slack.teams === null ? (
              <p className="ks-fine">Loading…</p>
            ) : s.slack.teams.length === 0 ? (
              <div className="ks-set-row">
                <span>Not connected</span>
                <button type="button" className="ks-pill" onClick={() => store.openSlack()}>
                  Connect
                </button>
              </div>
            ) : (
              s.slack.teams.map((team) => (
                <div className="ks-set-row" key={team.id}>
                  <span>{team.name}</span>
                  <button type="button" className="ks-pill ks-pill-quiet" onClick={() => void store.slackDisconnect(team.id)}>
                    Disconnect
                  </button>
                </div>
              ))
            )}
          </Section>
        )}
        <Section title="Blocked">
          {s.settings.blocks === null ? (
            <p className="ks-fine">Loading…</p>
          ) : s.settings.blocks.length === 0 ? (
            <p className="ks-fine">Nobody.</p>
          ) : (
            s.settings.blocks.map((block) => (
              <div className="ks-set-row" key={block.userId}>
                <span>{block.displayName}</span>
                <button type="button" className="ks-pill ks-pill-quiet" onClick={() => void store.unblock(block.userId)}>
                  Unblock
                </button>
              </div>
            ))
          )}
        </Section>
        <Section title="Account">
          <button type="button" className="ks-setting-btn" onClick={() => void store.exportData()}>
            <Icon name="download" size={14} /> Download my data
          </button>
          <button type="button" className="ks-setting-btn" onClick={() => store.signOut()}>
            Sign out
          </button>
          {s.settings.confirmDelete ? (
            <DeletePanel busy={s.settings.busy} />
          ) : (
            <button type="button" className="ks-setting-btn ks-danger-text" onClick={() => store.askDelete(true)}>
              Delete account…
            </button>
          )}
        </Section>
        {s.toast && (
          <p className="ks-note" role="status">
            {s.toast}
          </p>
        )}
      </div>
    </div>
  );
}

function DeletePanel({ busy }: { busy: boolean }) {
  const [, , store] = useApp();
  return (
    <div className="ks-panel ks-danger-panel" role="alertdialog" aria-label="Delete your account">
      <strong>Delete your Ambrel account?</strong>
      <p className="ks-fine">Your friends, scores and chats will be gone. This can't be undone.</p>
      <button type="button" className="ks-plain ks-note" onClick={() => void store.exportData()}>
        Download my data first
      </button>
      <div className="ks-row-inline">
        <button type="button" className="ks-danger" disabled={busy} onClick={() => void store.deleteAccount()}>
          {busy ? "Deleting…" : "Delete account"}
        </button>
        <button type="button" className="ks-pill ks-pill-quiet" onClick={() => store.askDelete(false)}>
          Cancel
        </button>
      </div>
    </div>
  );
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="ks-set-section" aria-label={title}>
      <div className="ks-section">{title}</div>
      {children}
    </section>
  );
}

/** A labelled row whose switch calls `onChange` with the opposite of what it shows. */
function Switch({ label, on, onChange }: { label: string; on: boolean; onChange: (on: boolean) => void }) {
  return (
    <div className="ks-set-row">
      <span>{label}</span>
      <button
        type="button"
        role="switch"
        aria-checked={on}
        aria-label={label}
        className={on ? "ks-switch ks-on" : "ks-switch"}
        onClick={() => onChange(!on)}
      />
    </div>
  );
}
