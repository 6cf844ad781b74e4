// Invite and nudge links: reading them, accepting or declining them, pasting one, and copying your own.

import { friendRecord, nudgers } from "@ambrel/protocol";
import { ApiError, checked } from "../api";
import { Fmt } from "../game";
import { parseInviteCode } from "../invite";
import { nameList } from "../nudges";
import type { StoreCore } from "./core";
import { errorText } from "./helpers";
import { upsert } from "./operations";

export const OWN_INVITE = "That's your own invite link";

function codeOf(error: unknown): string | null {
  return error instanceof ApiError ? error.code : null;
}

/** Puts an invite in play and asks the server who sent it. */
export async function loadInvite(c: StoreCore, code: string): Promise<void> {
  c.set({ invite: { code, inviter: null } });
  try {
    const preview = await c.deps.api.invitePreview(code);
    if (c.state.invite?.code !== code) return;
    const nudgers = Array.isArray(preview.nudgers) ? { nudgers: preview.nudgers } : {};
    c.set({ invite: { code, inviter: preview.displayName, ...nudgers } });
  } catch (error) {
    if (c.state.invite?.code !== code) return;
    if (c.state.phase === "ready") {
      c.set({ invite: null });
      c.showToast(codeOf(error) === "no_invite" ? "That invite link doesn't exist any more" : errorText(error));
    } else {
      // The sign-in screen says what went wrong.
      c.set({ invite: { code, inviter: null, error: errorText(error) } });
    }
  }
}

/** Your profile's invite address ends in this code. */
export function isOwnInvite(c: StoreCore, code: string): boolean {
  const url = c.state.me?.inviteUrl;
  return !!url && url.replace(/\/+$/, "").endsWith("/i/" + code);
}

export async function acceptInvite(c: StoreCore, code: string): Promise<void> {
  if (c.state.phase !== "ready") {
    void loadInvite(c, code);
    return;
  }
  const inSession = c.guard();
  try {
    const answer = await c.deps.api.acceptInvite(code);
    const friend = checked(friendRecord, answer.friend, "new friend");
    const nudgedBy = checked(nudgers, answer.nudgedBy, "nudgers");
    if (!inSession()) return;
    c.set({ invite: null });
    upsert(c, friend);
    const names = nudgedBy.filter((n) => n.status === "friends").map((n) => Fmt.firstName(n.displayName));
    c.showToast(
      names.length > 1
        ? "You're friends with " + nameList(names) + " now"
        : "You and " + Fmt.firstName(friend.displayName) + " are now friends",
    );
  } catch (error) {
    if (!inSession()) return;
    c.set({ invite: null });
    c.showToast(codeOf(error) === "own_invite" ? OWN_INVITE : errorText(error));
  }
}

/** Accept on the invite that waits in the buddy list. */
export function acceptInviteOffer(c: StoreCore): void {
  const invite = c.state.invite;
  if (invite && invite.error === undefined) void acceptInvite(c, invite.code);
}

/** Not now: nobody is befriended. */
export function declineInvite(c: StoreCore): void {
  c.set({ invite: null });
}

export async function acceptPasted(c: StoreCore, text: string): Promise<void> {
  const code = parseInviteCode(text);
  if (code === null) c.showToast("That doesn't look like an invite link");
  else await acceptInvite(c, code);
}

export async function copyInvite(c: StoreCore): Promise<void> {
  const url = c.state.me?.inviteUrl;
  if (!url) return;
  try {
    await c.copy(url);
    c.showToast("Invite link copied");
  } catch {
    // Shown instead, so it can be copied by hand.
    c.showToast(url);
  }
}
