// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { Friend, State, VoiceRecording } from "./store";
import { friend } from "./test/states";
import { attachVoiceShortcut, endsHold, isVoiceKey, TAP_MS, type VoiceKeyEvent, type VoiceShortcutStore } from "./voiceShortcut";

const M = {
  code: "KeyM",
  key: "m",
  ctrlKey: true,
  altKey: true,
  metaKey: false,
  shiftKey: false,
  repeat: false,
  isComposing: false,
};

describe("isVoiceKey", () => {
  it.each<[string, Partial<VoiceKeyEvent> & { altGraph?: boolean }, boolean]>([
    ["Ctrl+Alt+M", {}, true],
    ["Ctrl+Alt+M on a layout where that key types another letter", { key: "," }, true],
    ["AltGr+M, which reports as Ctrl+Alt", { key: "µ", altGraph: true }, false],
    ["Ctrl+M", { altKey: false }, false],
    ["Alt+M", { ctrlKey: false }, false],
    ["Ctrl+Alt+Shift+M", { shiftKey: true }, false],
    ["Ctrl+Alt+Meta+M", { metaKey: true }, false],
    ["Ctrl+Alt+N", { code: "KeyN", key: "n" }, false],
    ["an event without modifier states", { getModifierState: undefined }, true],
  ])("%s", (_name, patch, voice) => {
    const { altGraph = false, ...rest } = patch;
    expect(isVoiceKey({ ...M, getModifierState: (key) => key === "AltGraph" && altGraph, ...rest })).toBe(voice);
  });

  it.each([
    [{ code: "KeyM", key: "m" }, true],
    [{ code: "ControlLeft", key: "Control" }, true],
    [{ code: "AltRight", key: "Alt" }, true],
    [{ code: "ShiftLeft", key: "Shift" }, false],
  ])("endsHold %j", (e, ends) => {
    expect(endsHold(e)).toBe(ends);
  });
});

/** A store that records what the shortcut asked; the microphone answers when the test says. */
function fakeStore(replyTo: Friend | null) {
  const calls: string[] = [];
  let recording: VoiceRecording | null = null;
  let grant: (started: boolean) => void = () => {};
  const store: VoiceShortcutStore = {
    getState: () => ({ recording }) as State,
    get voiceReplyFriend() {
      return replyTo;
    },
    startRecording: (friendId, via) => {
      calls.push(`start ${friendId} ${via}`);
      recording = { friendId, via };
      return new Promise((done) => (grant = done));
    },
    stopRecording: async (send = true) => {
      calls.push(send ? "send" : "discard");
      recording = null;
    },
    cancelRecording: async () => {
      calls.push("cancel");
      recording = null;
    },
  };
  return {
    store,
    calls,
    record: (via: VoiceRecording["via"]) => (recording = { friendId: "f1", via }),
    grant: async (started: boolean) => {
      grant(started);
      await Promise.resolve();
      await Promise.resolve();
    },
  };
}

describe("attachVoiceShortcut", () => {
  const ada = friend("f1", 0);
  let time = 0;
  let page: EventTarget;
  let reached: string[];
  let detach: () => void;

  /** Dispatches a key event; true when the page's own handler saw it. */
  function key(
    type: "keydown" | "keyup",
    props: Partial<VoiceKeyEvent> & { altGraph?: boolean },
  ): { reached: boolean; prevented: boolean } {
    const { altGraph = false, ...rest } = props;
    const event = Object.assign(
      new Event(type, { cancelable: true }),
      M,
      { getModifierState: (k: string) => k === "AltGraph" && altGraph },
      rest,
    );
    const before = reached.length;
    page.dispatchEvent(event);
    return { reached: reached.length > before, prevented: event.defaultPrevented };
  }

  function attach(replyTo: Friend | null) {
    const fake = fakeStore(replyTo);
    detach = attachVoiceShortcut(fake.store, () => time, page);
    // The page's own handler, behind the shortcut's.
    page.addEventListener("keydown", (e) => reached.push((e as KeyboardEvent).key));
    return fake;
  }

  beforeEach(() => {
    time = 1000;
    page = new EventTarget();
    reached = [];
  });
  afterEach(() => detach());

  it.each([
    ["held 2 s sends the note to the alert's friend", 2000, "keyup", { code: "KeyM", key: "m" }, "send"],
    ["held 349 ms was a tap: nothing is sent", TAP_MS - 1, "keyup", { code: "KeyM", key: "m" }, "discard"],
    ["held exactly 350 ms sends", TAP_MS, "keyup", { code: "KeyM", key: "m" }, "send"],
    ["letting go of Ctrl ends the hold", 2000, "keyup", { code: "ControlLeft", key: "Control" }, "send"],
    ["letting go of Alt ends the hold", 2000, "keyup", { code: "AltLeft", key: "Alt" }, "send"],
    ["switching to another window throws the note away", 2000, "blur", {}, "discard"],
  ] as const)("%s", async (_name, heldFor, end, props, outcome) => {
    const fake = attach(ada);
    expect(key("keydown", {})).toEqual({ reached: false, prevented: true });
    await fake.grant(true);
    time += heldFor;
    if (end === "blur") page.dispatchEvent(new Event("blur"));
    else key("keyup", props);
    expect(fake.calls).toEqual(["start f1 alert", outcome]);
  });

  it("with no alert to answer does nothing, and the key press still does not reach the page", () => {
    const fake = attach(null);
    expect(key("keydown", {})).toEqual({ reached: false, prevented: true });
    key("keyup", {});
    expect(fake.calls).toEqual([]);
  });

  it("AltGr+M is left to the page", () => {
    const fake = attach(ada);
    expect(key("keydown", { key: "µ", altGraph: true })).toEqual({ reached: true, prevented: false });
    expect(fake.calls).toEqual([]);
  });

  it("auto-repeat and a second press while held start nothing more", async () => {
    const fake = attach(ada);
    key("keydown", {});
    await fake.grant(true);
    expect(key("keydown", { repeat: true }).prevented).toBe(true);
    key("keydown", {});
    expect(fake.calls).toEqual(["start f1 alert"]);
  });

  it("a release while the browser still asks for the microphone cancels the recording once it starts", async () => {
    const fake = attach(ada);
    key("keydown", {});
    time += 2000;
    key("keyup", { code: "KeyM" });
    await fake.grant(true);
    expect(fake.calls).toEqual(["start f1 alert", "send", "cancel"]);
  });

  it("a refused microphone leaves nothing to cancel", async () => {
    const fake = attach(ada);
    key("keydown", {});
    time += 2000;
    key("keyup", { code: "KeyM" });
    await fake.grant(false);
    expect(fake.calls).toEqual(["start f1 alert", "send"]);
  });

  it.each([
    ["Escape cancels a recording made in a chat", "chat", { key: "Escape", code: "Escape" }, ["cancel"]],
    ["Escape cancels a voice reply", "alert", { key: "Escape", code: "Escape" }, ["cancel"]],
    ["Enter sends a recording made in a chat", "chat", { key: "Enter", code: "Enter" }, ["send"]],
  ] as const)("%s, and the key goes no further", (_name, via, props, calls) => {
    const fake = attach(ada);
    fake.record(via);
    expect(key("keydown", { ...props, ctrlKey: false, altKey: false })).toEqual({ reached: false, prevented: true });
    expect(fake.calls).toEqual(calls);
  });

  it.each([
    ["Enter during a voice reply", "alert", { key: "Enter", code: "Enter" }],
    ["Enter while composing in an input method", "chat", { key: "Enter", code: "Enter", isComposing: true }],
    ["Escape with nothing recording", null, { key: "Escape", code: "Escape" }],
  ] as const)("%s is left to the page", (_name, via, props) => {
    const fake = attach(ada);
    if (via !== null) fake.record(via);
    expect(key("keydown", { ...props, ctrlKey: false, altKey: false })).toEqual({ reached: true, prevented: false });
    expect(fake.calls).toEqual([]);
  });

  it("Escape during a hold forgets it, so the release sends nothing", async () => {
    const fake = attach(ada);
    key("keydown", {});
    await fake.grant(true);
    time += 2000;
    key("keydown", { key: "Escape", code: "Escape" });
    key("keyup", { code: "KeyM" });
    expect(fake.calls).toEqual(["start f1 alert", "cancel"]);
  });

  it("the shortcut does not start while a chat recording is under way", () => {
    const fake = attach(ada);
    fake.record("chat");
    expect(key("keydown", {}).prevented).toBe(true);
    expect(fake.calls).toEqual([]);
  });

  it("removing it leaves the keys to the page", () => {
    const fake = attach(ada);
    detach();
    expect(key("keydown", {})).toEqual({ reached: true, prevented: false });
    expect(fake.calls).toEqual([]);
  });
});
