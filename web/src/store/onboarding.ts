// A new account's way in: the race cards, who they measure you against, the extension step, and leaving onboarding.

import type { Entry } from "../game";
import { RACE_CARDS } from "./constants";
import type { StoreCore } from "./core";
import { answerExtension, askExtensionFirst } from "./extensionOffer";
import { startRaceLessons } from "./lessons";
import { openChat, openList } from "./modes";
import { setMode } from "./operations";

export function nextRaceCard(c: StoreCore, skip = false): void {
  const step = c.state.signIn;
  if (step.step !== "race") return;
  if (!skip && step.page < RACE_CARDS - 1) {
    c.set({ signIn: { ...step, page: step.page + 1 } });
    return;
  }
  // Only the island, on the last card, teaches the glows first.
  if (skip || c.state.layout !== "island") c.set({ signIn: askExtensionFirst(c, step.next) });
  else startRaceLessons(c, step.next);
}

/** Whom the cards measure you against: the inviter, else the one above you, else the leader. */
export function racePeer(c: StoreCore, inviterId: string | null): Entry | null {
  const { board, myRank } = c.derived;
  if (inviterId !== null) {
    const inviter = board.find((e) => e.id === inviterId);
    if (inviter) return inviter;
  }
  if (myRank !== null && myRank > 1) return board[myRank - 2];
  return board.find((e) => e.id !== "me") ?? null;
}

export function finishOnboarding(c: StoreCore, friendId?: string): void {
  c.session.timers.cancel("slackPoll");
  c.set({ signIn: { step: "email" } });
  if (friendId !== undefined && c.state.friends[friendId]) openChat(c, friendId);
  else openList(c);
}

/** The onboarding step "extension" ends: on to the step it came before, or the buddy list. */
export function finishExtensionStep(c: StoreCore): void {
  const step = c.state.signIn;
  if (step.step !== "extension") return;
  answerExtension(c);
  if (step.next) c.set({ signIn: step.next });
  else finishOnboarding(c);
}

/** The buddy list's add-a-friend. */
export function findFriends(c: StoreCore): void {
  c.timers.cancel("leave");
  c.set({ signIn: { step: "friends" }, editingStatus: false });
  setMode(c, "onboarding");
}
