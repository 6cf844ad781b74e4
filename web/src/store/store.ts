// AppStore: the web client's one store, the face over its core and its groups of operations.

import type { Route } from "../accounts";
import type { DesktopBridge } from "../desktop";
import type { Entry } from "../game";
import type { Invitee } from "../nudges";
import { setListHeight, StoreCore, toggleOffline, toggleSound } from "./core";
import * as invites from "./invites";
import * as lessons from "./lessons";
import { loadMore, send } from "./messaging";
import * as modes from "./modes";
import * as moments from "./moments";
import type { Moment } from "./moments";
import * as onboarding from "./onboarding";
import * as session from "./session";
import * as signIn from "./signIn";
import * as standings from "./standings";
import type { Deps, Derived, Friend, Layout, State } from "./types";

export class AppStore {
  private readonly c: StoreCore;

  constructor(deps: Deps) {
    this.c = new StoreCore(deps);
    deps.api.onUnauthorized = () => session.signOut(this.c, session.SIGNED_OUT);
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
    session.launch(this.c, options);
  }

  openLink(link: string): void {
    session.openLink(this.c, link);
  }

  dispose(): void {
    session.dispose(this.c);
  }

  signOut(message?: string | null, options?: { serverLogout?: boolean }): void {
    session.signOut(this.c, message, options);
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

  // Messaging.

  send(text: string, friendId: string, replyTo?: string): Promise<void> {
    return send(this.c, text, friendId, replyTo);
  }

  loadMore(roomId: string): Promise<void> {
    return loadMore(this.c, roomId);
  }
}
