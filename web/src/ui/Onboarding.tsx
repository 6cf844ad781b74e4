// The card of every signed-out step and the first-run steps after sign-in: one screen per sign-in step.

import { useEffect, useRef, useState, type FormEvent, type RefObject } from "react";
import { Fmt } from "../game";
import type { SignInStep, State } from "../store";
import { useApp } from "./hooks";
import { Icon, Mark } from "./icons";
import { ExtensionPrimerBody } from "./ExtensionPrimer";
import { FriendsStep, InviterStep } from "./FriendSteps";
import { RaceStep } from "./RaceStep";
import { RecoveryEnterStep, RecoveryNewStep } from "./recovery";
import { SlackStep } from "./SlackStep";
import { nudgerNames, TitleBlock } from "./stepParts";
import { useReportedHeight } from "./useHeight";

export interface OnboardingProps {
  devLogin?: boolean;
  onHeight?: (height: number) => void;
}

/** The step on screen: an inviter card whose friend has not arrived yet shows the friends step. */
export function effectiveStep(s: Pick<State, "signIn" | "friends">): SignInStep {
  if (s.signIn.step === "inviter" && !s.friends[s.signIn.friendId]) return { step: "friends" };
  return s.signIn;
}

/** The band at the head's right for a step. */
export function bandFor(s: Pick<State, "signIn" | "friends" | "invite">): string {
  const step = effectiveStep(s);
  switch (step.step) {
    case "race":
      return "The race";
    case "extension":
      return "Your chats";
    case "inviter":
      return "Friends now";
    case "friends":
      return Object.keys(s.friends).length === 0 ? "Just you so far" : "Find friends";
    case "slack":
      return "Slack";
    case "recovery":
    case "recovery-enter":
      return "Encryption";
    case "guess":
      return "Invite";
    default:
      return s.invite && !s.invite.error ? "You've been invited" : "Sign in";
  }
}

export function Onboarding({ devLogin = false, onHeight }: OnboardingProps) {
  const [s, , store] = useApp();
  const ref = useReportedHeight<HTMLDivElement>(onHeight);
  const step = effectiveStep(s);
  const key = step.step === "race" ? `race-${step.page}` : step.step;
  return (
    <div className="ks-onb" ref={ref}>
      <div className="ks-onb-head">
        <span className="ks-brand">
          <Mark size={16} /> Ambrel
        </span>
        <span className="ks-split" />
        <span className="ks-band">{bandFor(s)}</span>
      </div>
      <div className="ks-onb-body" key={key}>
        <StepBody step={step} devLogin={devLogin} finishExtension={() => store.finishExtensionStep()} />
      </div>
    </div>
  );
}

function StepBody({ step, devLogin, finishExtension }: { step: SignInStep; devLogin: boolean; finishExtension: () => void }) {
  switch (step.step) {
    case "email":
      return <EmailStep devLogin={devLogin} />;
    case "code":
      return <CodeStep email={step.email} />;
    case "guess":
      return <GuessStep inviter={step.inviter} nudgers={step.nudgers} />;
    case "name":
      return <NameStep email={step.email} code={step.code} />;
    case "race":
      return <RaceStep page={step.page} next={step.next} />;
    case "inviter":
      return <InviterStep friendId={step.friendId} />;
    case "friends":
      return <FriendsStep />;
    case "extension":
      return <ExtensionPrimerBody onClose={finishExtension} />;
    case "slack":
      return <SlackStep />;
    case "recovery":
      return <RecoveryNewStep />;
    case "recovery-enter":
      return <RecoveryEnterStep />;
  }
}

function SignInError() {
  const [s] = useApp();
  if (!s.signInError) return null;
  return (
    <p className="ks-error" role="alert">
      {s.signInError}
    </p>
  );
}

/** Focuses the field once when its screen shows, and only with a fine pointer, so a phone keeps its keyboard shut. */
function useFirstFocus(ref: RefObject<HTMLInputElement | null>): void {
  useEffect(() => {
    if (globalThis.matchMedia?.("(pointer: fine)").matches) ref.current?.focus();
  }, [ref]);
}

function submitting(handler: () => void) {
  return (event: FormEvent) => {
    event.preventDefault();
    handler();
  };
}

function EmailStep({ devLogin }: { devLogin: boolean }) {
  const [s, , store] = useApp();
  const [email, setEmail] = useState("");
  const [handle, setHandle] = useState("");
  const [displayName, setDisplayName] = useState("");
  const field = useRef<HTMLInputElement>(null);
  useFirstFocus(field);
  const inviter = s.invite?.inviter ? Fmt.firstName(s.invite.inviter) : null;
  const nudgers = inviter ? (s.invite?.nudgers ?? []) : [];
  const providers = s.providers?.providers ?? [];
  const emailOn = s.providers?.email !== false;
  const title = inviter
    ? `${nudgers.length > 0 ? nudgerNames(nudgers) : inviter} challenged you ⚡`
    : "Talk with friends while your agents work";
  const subtitle = inviter
    ? nudgers.length > 1
      ? "Sign in and you're friends with all of them straight away."
      : "Sign in and you're friends straight away."
    : providers.length > 0
      ? "Sign in with an account you already have, or with your email."
      : "Sign in with your email. We'll send a 6-digit code.";
  return (
    <>
      <TitleBlock title={title} subtitle={subtitle} />
      {s.invite?.error && <p className="ks-error">{s.invite.error}</p>}
      {providers.map((provider) => (
        <button
          key={provider.id}
          type="button"
          className="ks-provider"
          disabled={s.busy}
          onClick={() => void store.signInWith(provider.id)}
        >
          Continue with {provider.name}
        </button>
      ))}
      {providers.length > 0 && emailOn && <div className="ks-divider">OR USE EMAIL</div>}
      {emailOn && (
        <form onSubmit={submitting(() => void store.submitEmail(email))}>
          <input
            ref={field}
            className="ks-field"
            type="email"
            inputMode="email"
            autoComplete="email"
            aria-label="Email"
            placeholder="you@example.com"
            value={email}
            onChange={(e) => setEmail(e.target.value)}
          />
          <button type="submit" className="ks-primary" disabled={s.busy || email.trim() === ""}>
            {s.busy ? "Sending…" : "Continue"}
          </button>
        </form>
      )}
      <SignInError />
      {devLogin && (
        <>
          <div className="ks-divider">DEV LOGIN</div>
          <form className="ks-row-inline" onSubmit={submitting(() => void store.devSignIn(handle, displayName))}>
            <input
              className="ks-field"
              placeholder="handle"
              aria-label="Dev handle"
              autoCapitalize="none"
              value={handle}
              onChange={(e) => setHandle(e.target.value)}
            />
            <input
              className="ks-field"
              placeholder="Display name"
              aria-label="Display name"
              value={displayName}
              onChange={(e) => setDisplayName(e.target.value)}
            />
            <button
              type="submit"
              className="ks-square ks-filled"
              aria-label="Sign in with dev handle"
              disabled={s.busy || handle.trim() === ""}
            >
              <Icon name="arrow" />
            </button>
          </form>
        </>
      )}
    </>
  );
}

/** A code is ready when it holds exactly six digits once everything else is removed. */
export function codeReady(text: string): boolean {
  return text.replace(/\D/g, "").length === 6;
}

function CodeStep({ email }: { email: string }) {
  const [s, , store] = useApp();
  const [code, setCode] = useState("");
  const field = useRef<HTMLInputElement>(null);
  useFirstFocus(field);
  return (
    <>
      <TitleBlock title="Check your email" subtitle={`Enter the code we sent to ${email}.`} />
      <form onSubmit={submitting(() => codeReady(code) && !s.busy && void store.submitCode(email, code))}>
        <input
          ref={field}
          className="ks-field"
          inputMode="numeric"
          autoComplete="one-time-code"
          placeholder="123456"
          aria-label="6-digit code"
          maxLength={7}
          value={code}
          onChange={(e) => setCode(e.target.value)}
        />
        <button type="submit" className="ks-primary" disabled={s.busy || !codeReady(code)}>
          {s.busy ? "Signing in…" : "Sign in"}
        </button>
      </form>
      <button type="button" className="ks-plain ks-link" onClick={() => store.backToEmail()}>
        Use a different email
      </button>
      <SignInError />
    </>
  );
}

function GuessStep({ inviter, nudgers }: { inviter: string; nudgers: string[] }) {
  const [, , store] = useApp();
  const first = Fmt.firstName(inviter);
  const many = nudgers.length > 1;
  return (
    <>
      <TitleBlock
        title={many ? `Did ${nudgerNames(nudgers)} challenge you?` : `Did ${first} challenge you?`}
        subtitle={
          many
            ? "Someone on your network just opened their challenge. Say yes and you're friends with all of them once you sign in."
            : `Someone on your network just opened ${first}'s challenge. Say yes and you'll be friends as soon as you sign in.`
        }
      />
      <button type="button" className="ks-primary" onClick={() => store.answerInviteGuess(true)}>
        {many ? "Yes, they did" : `Yes, ${first} did`}
      </button>
      <button type="button" className="ks-plain ks-link" onClick={() => store.answerInviteGuess(false)}>
        No
      </button>
    </>
  );
}

function NameStep({ email, code }: { email: string; code: string }) {
  const [s, , store] = useApp();
  const [name, setName] = useState("");
  const field = useRef<HTMLInputElement>(null);
  useFirstFocus(field);
  const trimmed = name.trim();
  return (
    <>
      <TitleBlock title="What should friends call you?" subtitle="Your name is all friends see. No avatars, no company names." />
      <form onSubmit={submitting(() => trimmed && !s.busy && void store.submitCode(email, code, trimmed))}>
        <input
          ref={field}
          className="ks-field"
          autoComplete="name"
          placeholder="Your name"
          aria-label="Your name"
          maxLength={40}
          value={name}
          onChange={(e) => setName(e.target.value)}
        />
        <button type="submit" className="ks-primary" disabled={s.busy || trimmed === ""}>
          {s.busy ? "Creating…" : "Create account"}
        </button>
      </form>
      <SignInError />
    </>
  );
}
