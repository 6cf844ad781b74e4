// Friends from the chat's safety sheet and the request list: unfriend, block, report, accept and decline.

import { type FriendRequest, friendRecord, type ReportCategory } from "@ambrel/protocol";
import { ApiError, checked } from "../api";
import { Fmt } from "../game";
import { landed, type StoreCore } from "./core";
import { cutText, errorText } from "./helpers";
import { scheduleStandingsCheck, setMode, upsert } from "./operations";
import type { State } from "./types";

const REASON_MAX = 1000;
const DEFAULT_REASON = "Reported from the chat";
export const REPORT_THANKS = "Thanks. We'll look into it.";

export interface ReportForm {
  category: ReportCategory;
  reason: string;
  alsoBlock?: boolean;
}

function firstNameOr(name: string | undefined): string {
  return name === undefined ? "them" : Fmt.firstName(name);
}

/** The friend leaves the list and their chat closes. */
function dropFriend(c: StoreCore, id: string, patch: Partial<State> = {}): void {
  c.set((s) => {
    const { [id]: _gone, ...friends } = s.friends;
    return { friends, chatFriendId: null, ...patch };
  });
  setMode(c, "list");
}

/** Ends the friendship without blocking: either can ask again. */
export async function unfriend(c: StoreCore, friendId: string): Promise<void> {
  const name = c.state.friends[friendId]?.displayName;
  if (!(await landed(c, () => c.deps.api.unfriend(friendId)))) return;
  dropFriend(c, friendId);
  c.showToast("Removed " + firstNameOr(name));
  scheduleStandingsCheck(c);
}

/** Ends the friendship and stops their messages; true when the server blocked them. */
export async function block(c: StoreCore, friendId: string): Promise<boolean> {
  const name = c.state.friends[friendId]?.displayName;
  if (!(await landed(c, () => c.deps.api.block(friendId)))) return false;
  c.blocksSeq++;
  const blocks = c.state.settings.blocks;
  // Without a name to show, the list is fetched again when Settings next opens.
  const listed =
    blocks !== null && name !== undefined
      ? [{ userId: friendId, displayName: name, blockedAt: new Date(c.now()).toISOString() }, ...blocks]
      : null;
  dropFriend(c, friendId, { settings: { ...c.state.settings, blocks: listed } });
  c.showToast("Blocked " + firstNameOr(name));
  scheduleStandingsCheck(c);
  return true;
}

/**
 * Reports a person (not one message), blocking them too when asked. A block that fails keeps its own
 * failure on screen rather than the thank-you, so the person knows they are not blocked.
 */
export async function report(c: StoreCore, friendId: string, form: ReportForm): Promise<void> {
  const reason = cutText(form.reason.trim(), REASON_MAX) || DEFAULT_REASON;
  if (!(await landed(c, () => c.deps.api.report({ userId: friendId, reason, category: form.category })))) return;
  if (form.alsoBlock && !(await block(c, friendId))) return;
  c.showToast(REPORT_THANKS);
}

function dropRequest(c: StoreCore, id: string): void {
  c.set((s) => ({ requests: s.requests.filter((r) => r.id !== id) }));
}

/** The request goes at once and does not come back; the friend arrives through the merge rules. */
export async function acceptRequest(c: StoreCore, request: FriendRequest): Promise<void> {
  dropRequest(c, request.id);
  const inSession = c.guard();
  try {
    const answer = await c.deps.api.acceptRequest(request.id);
    const friend = answer && checked(friendRecord, answer, "new friend");
    if (inSession() && friend) upsert(c, friend);
  } catch (error) {
    if (!inSession()) return;
    c.showToast(
      error instanceof ApiError && error.code === "blocked"
        ? "Unblock " + Fmt.firstName(request.displayName) + " first"
        : errorText(error),
    );
  }
}

/** Declines quietly. */
export function declineRequest(c: StoreCore, request: FriendRequest): void {
  dropRequest(c, request.id);
  c.deps.api.declineRequest(request.id).catch(() => {});
}
