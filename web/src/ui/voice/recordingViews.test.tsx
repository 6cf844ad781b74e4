// @vitest-environment jsdom
import { act, type ReactNode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { VoiceRecording } from "../../store";
import { recordingOf } from "../../test/recordings";
import { coreOf, friendLive, settle, signedIn, type Harness } from "../../test/storeHarness";
import { StoreContext } from "../hooks";
import { AlertRecording } from "./AlertRecording";
import { LIVE_WAVE_MS, LiveWave } from "./LiveWave";
import { HOLD_MS, MicButton } from "./MicButton";
import { RecordingBar } from "./RecordingBar";
import { VoiceReplyPill } from "./VoiceReplyPill";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLElement;
let h: Harness;

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "performance", "Date"] });
  h = await signedIn({ friends: [friendLive("ann", { displayName: "Ann Lee" })] });
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  h.store.dispose();
  vi.useRealTimers();
});

function show(node: ReactNode) {
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  act(() => root.render(<StoreContext.Provider value={h.store}>{node}</StoreContext.Provider>));
}

const button = (label: string) => host.querySelector<HTMLButtonElement>(`button[aria-label="${label}"]`)!;

async function recording(via: VoiceRecording["via"]) {
  await act(async () => {
    await h.store.startRecording("ann", via);
    await settle();
  });
}

async function pass(ms: number) {
  await act(async () => {
    vi.advanceTimersByTime(ms);
    await settle();
  });
}

function pointer(target: EventTarget, type: string, button = 0) {
  act(() => void target.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, button })));
}

describe("MicButton", () => {
  beforeEach(() => show(<MicButton friendId="ann" label="Record a voice note for Ann" />));

  it("carries its label and tooltip", () => {
    expect(button("Record a voice note for Ann").title).toBe("Tap to record, or hold and let go to send");
  });

  it.each([
    ["released after 399 ms leaves the recording running", HOLD_MS - 1, "pointerup", { friendId: "ann", via: "chat" }],
    ["released after 400 ms sends the note", HOLD_MS, "pointerup", null],
    ["a press the browser cancels after 400 ms sends it too", HOLD_MS, "pointercancel", null],
  ])("%s", async (_name, held, end, after) => {
    pointer(button("Record a voice note for Ann"), "pointerdown");
    await pass(held);
    h.recorder.recording = recordingOf(new Uint8Array(64), "audio/webm", 1000);
    pointer(window, end);
    await act(settle);
    expect(h.state.recording).toEqual(after);
    expect(h.chat.callsOf("sendVoice")).toHaveLength(after === null ? 1 : 0);
  });

  it("ends the press at the first release only: a later one does not stop a tapped recording", async () => {
    pointer(button("Record a voice note for Ann"), "pointerdown");
    pointer(window, "pointerup");
    await pass(2000);
    pointer(window, "pointerup");
    await act(settle);
    expect(h.state.recording).toEqual({ friendId: "ann", via: "chat" });
  });

  it("ignores every button but the primary one", async () => {
    pointer(button("Record a voice note for Ann"), "pointerdown", 2);
    await act(settle);
    expect([h.state.recording, h.recorders]).toEqual([null, []]);
  });

  it.each(["Enter", " "])("starts recording on %j from the keyboard", async (key) => {
    const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true });
    act(() => void button("Record a voice note for Ann").dispatchEvent(event));
    await act(settle);
    expect([h.state.recording, event.defaultPrevented]).toEqual([{ friendId: "ann", via: "chat" }, true]);
  });
});

describe("LiveWave", () => {
  const heights = () => [...host.querySelectorAll<HTMLElement>(".ks-wave-live > span")].map((bar) => bar.style.height);

  it("fills in from the right every 60 ms with the store's level and shows the elapsed time", async () => {
    await recording("chat");
    show(<LiveWave />);
    expect(heights()).toEqual(new Array(24).fill("8%"));
    await pass(LIVE_WAVE_MS * 2);
    h.recorder.level = 1;
    await pass(LIVE_WAVE_MS - 1);
    expect(heights().slice(-3)).toEqual(["8%", "45%", "45%"]);
    await pass(1);
    expect(heights().slice(-3)).toEqual(["45%", "45%", "100%"]);
    expect(heights()).toHaveLength(24);
    const time = host.querySelector(".ks-rec-time")!;
    expect([time.getAttribute("role"), time.getAttribute("aria-label"), time.textContent]).toEqual([
      "timer",
      "Recording, 0:01",
      "0:01",
    ]);
  });

  it("keeps drawing silent bars once the recorder is gone", async () => {
    show(<LiveWave />);
    await pass(LIVE_WAVE_MS * 3);
    expect(heights()).toEqual(new Array(24).fill("8%"));
    expect(host.querySelector(".ks-rec-time")!.textContent).toBe("0:00");
  });
});

describe("the recording rows", () => {
  it.each([
    ["the composer's bar throws the note away", <RecordingBar />, "Cancel voice note", "cancelled"],
    ["the composer's bar sends the note", <RecordingBar />, "Send voice note", "stopped"],
    ["the alert's row throws the reply away", <AlertRecording first="Ann" />, "Cancel voice reply", "cancelled"],
  ] as const)("%s", async (_name, view, label, outcome) => {
    await recording("chat");
    show(view);
    act(() => button(label).click());
    await act(settle);
    expect(h.state.recording).toBeNull();
    expect(h.recorder[outcome]).toBe(true);
  });

  it("the alert's row is labelled for the friend and hints at letting go", () => {
    show(<AlertRecording first="Ann" />);
    const row = host.querySelector(".ks-alert-rec")!;
    expect([row.getAttribute("aria-label"), row.querySelector(".ks-rec-hint")!.textContent]).toEqual([
      "Recording a voice reply to Ann",
      "Let go to send",
    ]);
  });
});

describe("VoiceReplyPill", () => {
  it.each<[string, VoiceRecording | null, boolean]>([
    ["a voice reply to a friend", { friendId: "ann", via: "alert" }, true],
    ["a note recorded in a chat", { friendId: "ann", via: "chat" }, false],
    ["a voice reply to someone who is no longer a friend", { friendId: "zed", via: "alert" }, false],
    ["no recording", null, false],
  ])("%s: shown %s", (_name, recording, shown) => {
    show(<VoiceReplyPill />);
    act(() => coreOf(h.store).set({ recording }));
    expect(host.querySelector(".ks-voice-pill") !== null).toBe(shown);
  });

  it("names the friend, tells how to send or cancel, and cancels from its button", async () => {
    await recording("alert");
    show(<VoiceReplyPill />);
    const pill = host.querySelector(".ks-voice-pill")!;
    expect([pill.querySelector(".ks-voice-pill-to")!.textContent, pill.querySelector(".ks-rec-hint")!.textContent]).toEqual([
      "To Ann",
      "Let go of Ctrl+Alt+M to send · Esc cancels",
    ]);
    act(() => button("Cancel voice reply").click());
    await act(settle);
    expect([h.state.recording, h.recorder.cancelled]).toEqual([null, true]);
  });
});
