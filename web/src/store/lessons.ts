// The island's one-time hints and its tutorial after the race cards: hover, the four glows, then a click.

import { Fmt } from "../game";
import type { HintName } from "../session";
import { HINT_MOMENT_MS, HOVER_HINT_DELAY_MS, LESSON_GLOW_MS, LESSON_GLOWS } from "./constants";
import type { StoreCore } from "./core";
import { type Moment, setMode, showLive } from "./operations";
import type { RaceNext } from "./types";

/** The island settled at rest: a race lesson goes on, else the hover hint may come. */
export function atRest(c: StoreCore): void {
  if (c.state.raceLesson) restInRaceLesson(c);
  else scheduleHoverHint(c);
}

/** 1.2 s after settling at rest, once per page life, "Hover here · to peek". */
export function scheduleHoverHint(c: StoreCore): void {
  const applies = () => c.state.hints.hover && !c.hoverHintShown && c.state.phase === "ready";
  if (!applies()) return;
  c.session.timers.start("hint", HOVER_HINT_DELAY_MS, () => {
    if (!applies() || c.state.mode !== "rest" || !c.state.visible) return;
    c.hoverHintShown = true;
    showLive(c, { who: "Hover here", what: "to peek", accent: "grey", icon: "pointer", hint: true }, HINT_MOMENT_MS);
  });
}

/** A list or chat opened from the small island: the click hint has done its job. */
export function clickedIsland(c: StoreCore): void {
  const mode = c.state.mode;
  if (mode === "rest" || mode === "peek" || mode === "live") hintDone(c, "click");
}

export function hintDone(c: StoreCore, name: HintName): void {
  if (!c.deps.sessions.hintSeen(name)) c.deps.sessions.markHintSeen(name);
  if (c.state.hints[name]) c.set((s) => ({ hints: { ...s.hints, [name]: false } }));
}

/** After the last race card in the island: hover first, then the glows, then a click. */
export function startRaceLessons(c: StoreCore, next: RaceNext): void {
  c.session.raceNext = next;
  c.set({ raceLesson: { kind: "hover", done: false } });
  if (c.state.mode === "rest") restInRaceLesson(c);
  else setMode(c, "rest");
}

/** At rest in a lesson: the glows once the hover is done, else the lesson's prompt until it is followed. */
export function restInRaceLesson(c: StoreCore): void {
  const lesson = c.state.raceLesson;
  if (lesson?.kind === "hover" && lesson.done) {
    showLessonGlow(c, 0);
    return;
  }
  const prompt = lessonPrompt(c);
  if (prompt) showLive(c, prompt, null);
}

/** The moment the wings ask for while a lesson waits. */
export function lessonPrompt(c: StoreCore): Moment | null {
  const s = c.state;
  const lesson = s.raceLesson;
  if (lesson?.kind === "hover" && !lesson.done) {
    const name = peekName(c);
    return {
      who: "Hover here",
      what: name ? "to see " + Fmt.firstName(name) : "to peek",
      accent: "grey",
      icon: "pointer",
      hint: true,
    };
  }
  if (lesson?.kind === "click") {
    const next = c.session.raceNext;
    const inviter = next?.step === "inviter" ? s.friends[next.friendId] : undefined;
    return {
      who: "Click here",
      what: inviter ? "to say hi to " + Fmt.firstName(inviter.displayName) : "to add friends",
      accent: "grey",
      icon: "pointer",
      hint: true,
    };
  }
  return null;
}

/** Whom the peek will show: the friend waiting on you, the one above you, or the one chasing you. */
function peekName(c: StoreCore): string | null {
  const rival = c.derived.rival;
  if (rival === null) return null;
  if (rival.kind === "waiting") return c.state.friends[rival.id]?.displayName ?? null;
  return rival.entry.name;
}

export function showLessonGlow(c: StoreCore, index: number): void {
  c.session.timers.cancel("lesson");
  const glow = LESSON_GLOWS[index];
  if (glow === undefined) {
    c.set({ raceLesson: { kind: "click" } });
    const prompt = lessonPrompt(c);
    if (prompt) showLive(c, prompt, null);
    return;
  }
  c.set({ raceLesson: { kind: "glow", index } });
  showLive(c, { who: glow.who, what: glow.what, accent: glow.accent, icon: glow.icon }, null);
  c.session.timers.start("lesson", LESSON_GLOW_MS, () => {
    const lesson = c.state.raceLesson;
    if (lesson?.kind === "glow" && lesson.index === index) showLessonGlow(c, index + 1);
  });
}

/** A click on the island or its right wing at any point of the lessons: on to the step they led to. */
export function finishRaceLessons(c: StoreCore): void {
  c.session.timers.cancel("lesson");
  c.timers.cancel("live");
  hintDone(c, "click");
  c.set({ raceLesson: null, signIn: c.session.raceNext ?? { step: "friends" } });
  setMode(c, "onboarding");
}
