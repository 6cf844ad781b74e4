// AppStore: the web client's one store, the face over its core and its groups of operations.

import type { FriendRequest, KeyRequest } from "@ambrel/protocol";
import type { Route } from "../accounts";
import type { BoardPeriod, BoardScope } from "../boards";
import type { ChatImage, ChatVoice } from "../chat";
import type { DesktopBridge } from "../desktop";
import type { Entry } from "../game";
import type { Invitee } from "../nudges";
import type { Recording } from "../recorder";
import { setListHeight, StoreCore, toggleOffline, toggleSound } from "./core";
import * as escape from "./escape";
import * as extensionOffer from "./extensionOffer";
import * as friends from "./friends";
import type { ReportForm } from "./friends";
import * as invites from "./invites";
import * as keys from "./keys";
import * as leaderboard from "./leaderboard";
import * as launch from "./launch";
import * as lessons from "./lessons";
import * as messaging from "./messaging";
import * as modes from "./modes";
import * as moments from "./moments";
import * as notHereYet from "./notHereYet";
import * as onboarding from "./onboarding";
import type { Moment } from "./operations";
import * as profile from "./profile";
import * as recovery from "./recovery";
import * as settings from "./settings";
import * as signIn from "./signIn";
import * as signOut from "./signOut";
import * as slack from "./slack";
import * as standings from "./standings";
import type { Availability, Deps, Derived, Friend, Layout, State, VoiceRecording } from "./types";
import * as voiceNotes from "./voiceNotes";

/** The core behind a store, for tests that drive operations no view calls; the views never see it. */
export function coreOf(store: AppStore): StoreCore {
  return store["c"];
}

/** Every operation of the store is one action: the views hear of the changes of its synchronous part once. */
function asActions(store: AppStore, c: StoreCore): void {
  for (const name of Object.getOwnPropertyNames(AppStore.prototype)) {
    const operation: unknown = Object.getOwnPropertyDescriptor(AppStore.prototype, name)?.value;
    if (name === "constructor" || typeof operation !== "function") continue;
    Object.defineProperty(store, name, {
      value: (...args: unknown[]) => c.act(() => operation.apply(store, args)),
      writable: true,
      configurable: true,
    });
  }
}

export class AppStore {
  private readonly c: StoreCore;

  constructor(deps: Deps) {
    this.c = new StoreCore(deps, { atRest: lessons.atRest, checkStandings: standings.checkStandings });
    deps.api.onUnauthorized = () => signOut.signOut(this.c, signOut.SIGNED_OUT);
    asActions(this, this.c);
  }

  // The state and its subscription, bound so that a view framework can take them as they are.

  readonly getState = (): State => this.c.state;
  readonly subscribe = (listener: () => void): (() => void) => this.c.subscribe(listener);

  get derived(): Derived {
    return this.c.derived;
  }

  get messenger(): boolean {
    return this.c.state.layout === "messenger";
  }

  get layout(): Layout {
    return this.c.state.layout;
  }

  get desktop(): DesktopBridge | null {
    return this.c.desktop;
  }

  /** This browser can add the extension. */
  get canOfferExtension(): boolean {
    return extensionOffer.canOfferExtension(this.c);
  }

  /** Only inside the desktop shell does this client report all of you. */
  get reports(): boolean {
    return this.c.desktop !== null;
  }

  showToast(text: string, ms?: number): void {
    this.c.showToast(text, ms);
  }

  toggleSound(): void {
    toggleSound(this.c);
  }

  toggleOffline(): void {
    toggleOffline(this.c);
  }

  setListHeight(height: number | null): void {
    setListHeight(this.c, height);
  }

  // Live status and standings.

  tick(): void {
    standings.tick(this.c);
  }

  userActive(): void {
    standings.userActive(this.c);
  }

  checkPresence(): void {
    standings.checkPresence(this.c);
  }

  online(): void {
    standings.online(this.c);
  }

  // Session lifecycle, sign-in and invites.

  launch(options: { inviteCode?: string; route?: Route } = {}): void {
    launch.launch(this.c, options);
  }

  openLink(link: string): void {
    launch.openLink(this.c, link);
  }

  dispose(): void {
    launch.dispose(this.c);
  }

  signOut(message?: string | null, options?: { serverLogout?: boolean }): void {
    signOut.signOut(this.c, message, options);
  }

  answerInviteGuess(yes: boolean): void {
    signIn.answerInviteGuess(this.c, yes);
  }

  loadProviders(): Promise<void> {
    return signIn.loadProviders(this.c);
  }

  submitEmail(email: string): Promise<void> {
    return signIn.submitEmail(this.c, email);
  }

  submitCode(email: string, code: string, displayName?: string): Promise<void> {
    return signIn.submitCode(this.c, email, code, displayName);
  }

  devSignIn(handle: string, displayName?: string): Promise<void> {
    return signIn.devSignIn(this.c, handle, displayName);
  }

  signInWith(providerId: string): Promise<void> {
    return signIn.signInWith(this.c, providerId);
  }

  finishProviderSignIn(route: { token: string | null; error: string | null }): Promise<void> {
    return signIn.finishProviderSignIn(this.c, route);
  }

  backToEmail(): void {
    signIn.backToEmail(this.c);
  }

  nextRaceCard(skip = false): void {
    onboarding.nextRaceCard(this.c, skip);
  }

  racePeer(inviterId: string | null): Entry | null {
    return onboarding.racePeer(this.c, inviterId);
  }

  finishOnboarding(friendId?: string): void {
    onboarding.finishOnboarding(this.c, friendId);
  }

  findFriends(): void {
    onboarding.findFriends(this.c);
  }

  acceptInviteOffer(): void {
    invites.acceptInviteOffer(this.c);
  }

  declineInvite(): void {
    invites.declineInvite(this.c);
  }

  acceptInvite(code: string): Promise<void> {
    return invites.acceptInvite(this.c, code);
  }

  acceptPasted(text: string): Promise<void> {
    return invites.acceptPasted(this.c, text);
  }

  copyInvite(): Promise<void> {
    return invites.copyInvite(this.c);
  }

  // Island modes, alerts and lessons.

  setVisible(visible: boolean): void {
    modes.setVisible(this.c, visible);
  }

  setFront(front: boolean): void {
    modes.setFront(this.c, front);
  }

  setLayout(layout: Layout): void {
    modes.setLayout(this.c, layout);
  }

  shellOpen(): void {
    modes.shellOpen(this.c);
  }

  hover(inside: boolean): void {
    modes.hover(this.c, inside);
  }

  rightWingFriendId(): string | null {
    return modes.rightWingFriendId(this.c);
  }

  rightWingInvitee(): Invitee | null {
    return modes.rightWingInvitee(this.c);
  }

  openRightWing(): void {
    modes.openRightWing(this.c);
  }

  openList(): void {
    modes.openList(this.c);
  }

  openChat(friendId: string): void {
    modes.openChat(this.c, friendId);
  }

  backToList(): void {
    modes.backToList(this.c);
  }

  collapse(): void {
    modes.collapse(this.c);
  }

  pressEscape(surface: escape.Surface): void {
    escape.pressEscape(this.c, surface);
  }

  dismissBanner(): void {
    moments.dismissBanner(this.c);
  }

  engageBanner(): void {
    moments.engageBanner(this.c);
  }

  replyFromBanner(text: string): Promise<void> {
    return moments.replyFromBanner(this.c, text);
  }

  lessonPrompt(): Moment | null {
    return lessons.lessonPrompt(this.c);
  }

  get chatFriend(): Friend | null {
    return modes.chatFriend(this.c);
  }

  get bannerFriend(): Friend | null {
    return modes.bannerFriend(this.c);
  }

  // Messaging and voice notes.

  send(text: string, friendId: string, replyTo?: string): Promise<boolean> {
    return messaging.send(this.c, text, friendId, replyTo);
  }

  sendImage(
    picture: Blob,
    info: { name: string; w?: number; h?: number },
    friendId: string,
    text = "",
    replyTo?: string,
  ): Promise<boolean> {
    return messaging.sendImage(this.c, picture, info, friendId, text, replyTo);
  }

  imageUrl(image: ChatImage): Promise<string> {
    return messaging.imageUrl(this.c, image);
  }

  voiceUrl(voice: ChatVoice): Promise<string> {
    return messaging.voiceUrl(this.c, voice);
  }

  sendVoice(recording: Recording, friendId: string): Promise<void> {
    return messaging.sendVoice(this.c, recording, friendId);
  }

  get recordingLevel(): number {
    return this.c.session.recorder?.level ?? 0;
  }

  get recordingElapsed(): number {
    return this.c.session.recorder?.elapsed ?? 0;
  }

  get voiceReplyFriend(): Friend | null {
    return voiceNotes.voiceReplyFriend(this.c);
  }

  startRecording(friendId: string, via: VoiceRecording["via"]): Promise<boolean> {
    return voiceNotes.startRecording(this.c, friendId, via);
  }

  stopRecording(send = true): Promise<void> {
    return voiceNotes.stopRecording(this.c, send);
  }

  cancelRecording(): Promise<void> {
    return voiceNotes.cancelRecording(this.c);
  }

  nudge(friendId: string): Promise<boolean> {
    return messaging.nudge(this.c, friendId);
  }

  react(friendId: string, messageId: string, key: string): Promise<void> {
    return messaging.react(this.c, friendId, messageId, key);
  }

  editMessage(friendId: string, messageId: string, text: string): Promise<void> {
    return messaging.editMessage(this.c, friendId, messageId, text);
  }

  deleteMessage(friendId: string, messageId: string): Promise<void> {
    return messaging.deleteMessage(this.c, friendId, messageId);
  }

  copyMessage(text: string): Promise<void> {
    return messaging.copyMessage(this.c, text);
  }

  resend(friendId: string, messageId: string): Promise<void> {
    return messaging.resend(this.c, friendId, messageId);
  }

  typingChanged(text: string, friendId: string): void {
    messaging.typingChanged(this.c, text, friendId);
  }

  loadMore(roomId: string): Promise<void> {
    return messaging.loadMore(this.c, roomId);
  }

  // Encryption recovery and the key hand-off.

  confirmRecoverySaved(): void {
    recovery.confirmRecoverySaved(this.c);
  }

  copyRecoveryKey(): Promise<void> {
    return recovery.copyRecoveryKey(this.c);
  }

  heldRecoveryKey(): string | null {
    return recovery.heldRecoveryKey(this.c);
  }

  enterRecoveryKey(text: string): Promise<void> {
    return keys.enterRecoveryKey(this.c, text);
  }

  skipRecovery(): void {
    recovery.skipRecovery(this.c);
  }

  openRecoveryEntry(): void {
    recovery.openRecoveryEntry(this.c);
  }

  allowKeys(ask: KeyRequest): Promise<void> {
    return keys.allowKeys(this.c, ask);
  }

  declineKeys(ask: KeyRequest): Promise<void> {
    return keys.declineKeys(this.c, ask);
  }

  askForKeys(): Promise<void> {
    return keys.askForKeys(this.c);
  }

  // Profile, privacy, friends and leaderboard.

  openSettings(): void {
    settings.openSettings(this.c);
  }

  closeSettings(): void {
    settings.closeSettings(this.c);
  }

  openBoard(): void {
    leaderboard.openBoard(this.c);
  }

  closeBoard(): void {
    leaderboard.closeBoard(this.c);
  }

  setBoard(tabs: { period?: BoardPeriod; scope?: BoardScope }): void {
    leaderboard.setBoard(this.c, tabs);
  }

  loadBoard(): Promise<void> {
    return leaderboard.loadBoard(this.c);
  }

  openExtension(): void {
    extensionOffer.openExtension(this.c);
  }

  closeExtension(): void {
    extensionOffer.closeExtension(this.c);
  }

  shouldAskExtension(): boolean {
    return extensionOffer.shouldAskExtension(this.c);
  }

  answerExtension(): void {
    extensionOffer.answerExtension(this.c);
  }

  finishExtensionStep(): void {
    onboarding.finishExtensionStep(this.c);
  }

  setDiscoverable(on: boolean): void {
    profile.setDiscoverable(this.c, on);
  }

  setOnLeaderboard(on: boolean): void {
    profile.setOnLeaderboard(this.c, on);
  }

  unblock(userId: string): Promise<void> {
    return settings.unblock(this.c, userId);
  }

  exportData(): Promise<void> {
    return settings.exportData(this.c);
  }

  askDelete(on: boolean): void {
    settings.askDelete(this.c, on);
  }

  deleteAccount(): Promise<void> {
    return settings.deleteAccount(this.c);
  }

  unfriend(friendId: string): Promise<void> {
    return friends.unfriend(this.c, friendId);
  }

  async block(friendId: string): Promise<void> {
    await friends.block(this.c, friendId);
  }

  report(friendId: string, form: ReportForm): Promise<void> {
    return friends.report(this.c, friendId, form);
  }

  acceptRequest(request: FriendRequest): Promise<void> {
    return friends.acceptRequest(this.c, request);
  }

  declineRequest(request: FriendRequest): void {
    friends.declineRequest(this.c, request);
  }

  setEditingStatus(on: boolean): void {
    profile.setEditingStatus(this.c, on);
  }

  setAvailabilityMenu(on: boolean): void {
    profile.setAvailabilityMenu(this.c, on);
  }

  setStatusEmojiPicker(on: boolean): void {
    profile.setStatusEmojiPicker(this.c, on);
  }

  setStatusEmoji(emoji: string): void {
    profile.setStatusEmoji(this.c, emoji);
  }

  setAvailability(choice: Availability): void {
    profile.setAvailability(this.c, choice);
  }

  setStatusMessage(text: string): void {
    profile.setStatusMessage(this.c, text);
  }

  // Slack friends and Not here yet.

  connectSlack(): Promise<void> {
    return slack.connectSlack(this.c);
  }

  finishSlackConnect(route: Extract<Route, { kind: "slack" }>): Promise<void> {
    return slack.finishSlackConnect(this.c, route);
  }

  openSlack(): void {
    slack.openSlack(this.c);
  }

  backFromSlack(): void {
    slack.backFromSlack(this.c);
  }

  loadSlackPeople(refresh = false): Promise<void> {
    return slack.loadSlackPeople(this.c, refresh);
  }

  slackAddAll(): Promise<void> {
    return slack.slackAddAll(this.c);
  }

  slackAdd(userIds: readonly string[]): Promise<void> {
    return slack.slackAdd(this.c, userIds);
  }

  slackAccept(userId: string): Promise<void> {
    return slack.slackAccept(this.c, userId);
  }

  toggleInvite(slackId: string): void {
    slack.toggleInvite(this.c, slackId);
  }

  slackInvite(text?: string): Promise<void> {
    return slack.slackInvite(this.c, text);
  }

  loadSlackTeams(): Promise<void> {
    return slack.loadSlackTeams(this.c);
  }

  slackDisconnect(team?: string): Promise<void> {
    return slack.slackDisconnect(this.c, team);
  }

  get slackNudgeConfirmed(): boolean {
    return notHereYet.slackNudgeConfirmed(this.c);
  }

  loadNotHereYet(force = false): Promise<void> {
    return notHereYet.loadNotHereYet(this.c, force);
  }

  nudgeInvitee(inviteeId: string): Promise<void> {
    return notHereYet.nudgeInvitee(this.c, inviteeId);
  }

  cancelNudge(): void {
    notHereYet.cancelNudge(this.c);
  }
}
