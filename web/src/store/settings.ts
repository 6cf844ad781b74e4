// The Settings screen: opening it with its data, the blocked list, the data export and deleting the account.

import { meRecord } from "@ambrel/protocol";
import { checked } from "../api";
import { landed, type StoreCore } from "./core";
import { errorText, saveBlob } from "./helpers";
import { setMode } from "./operations";
import { ACCOUNT_DELETED, signOut } from "./signOut";
import { loadSlackTeams } from "./slack";
import { emptySettings } from "./state";

/** Shows Settings at once with the blocked list loaded last time, then refreshes its data quietly. */
export function openSettings(c: StoreCore): void {
  c.timers.cancel("leave");
  c.set((s) => ({ editingStatus: false, settings: { ...emptySettings(), blocks: s.settings.blocks } }));
  setMode(c, "settings");
  void loadBlocks(c);
  if (c.state.providers?.slackConnect) void loadSlackTeams(c);
  const inSession = c.guard();
  c.deps.api
    .me()
    .then((answer) => checked(meRecord, answer, "profile"))
    .then(
      (me) => {
        if (inSession()) c.set({ me });
      },
      () => {
        // Settings shows the profile it has.
      },
    );
}

/** The blocked list; dropped when a block or unblock landed meanwhile. */
async function loadBlocks(c: StoreCore): Promise<void> {
  const seq = c.blocksSeq;
  const inSession = c.guard();
  const current = () => c.blocksSeq === seq && inSession();
  try {
    const blocks = (await c.deps.api.blocks()) ?? [];
    if (current()) c.set((s) => ({ settings: { ...s.settings, blocks } }));
  } catch {
    if (current() && c.state.settings.blocks === null) c.set((s) => ({ settings: { ...s.settings, blocks: [] } }));
  }
}

export function closeSettings(c: StoreCore): void {
  setMode(c, "list");
}

export async function unblock(c: StoreCore, userId: string): Promise<void> {
  if (!(await landed(c, () => c.deps.api.unblock(userId)))) return;
  c.blocksSeq++;
  c.set((s) => ({
    settings: { ...s.settings, blocks: (s.settings.blocks ?? []).filter((b) => b.userId !== userId) },
  }));
}

/** Saves your data as "ambrel-export-" with today's UTC date. */
export async function exportData(c: StoreCore): Promise<void> {
  try {
    const data = await c.deps.api.exportData();
    const name = "ambrel-export-" + new Date(c.now()).toISOString().slice(0, 10) + ".json";
    (c.deps.save ?? saveBlob)(new Blob([data], { type: "application/json" }), name);
  } catch (error) {
    c.showToast(errorText(error));
  }
}

/** The second step of Delete account. */
export function askDelete(c: StoreCore, on: boolean): void {
  c.set((s) => ({ settings: { ...s.settings, confirmDelete: on } }));
}

/** The server has ended the session with the account, so sign-out asks it nothing more. */
export async function deleteAccount(c: StoreCore): Promise<void> {
  const inSession = c.guard();
  c.set((s) => ({ settings: { ...s.settings, busy: true } }));
  try {
    await c.deps.api.deleteAccount();
  } catch (error) {
    if (!inSession()) return;
    c.set((s) => ({ settings: { ...s.settings, busy: false } }));
    c.showToast(errorText(error));
    return;
  }
  if (inSession()) signOut(c, ACCOUNT_DELETED, { serverLogout: false });
}
