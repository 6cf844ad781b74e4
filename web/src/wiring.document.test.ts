// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { attachToDocument, createApp } from "./app";
import { memoryKV, prefKey } from "./session";
import { RecordingBridge } from "./test/recordingBridge";

/** Every attachment is removed after its test, so none listens into the next. */
const attachments: Array<() => void> = [];
afterEach(() => attachments.splice(0).forEach((detach) => detach()));

function attached(desktop: RecordingBridge | null = null) {
  const store = createApp({ storage: memoryKV(), pendingStorage: memoryKV(), desktop, tracker: null });
  const calls = {
    setVisible: vi.spyOn(store, "setVisible").mockImplementation(() => {}),
    userActive: vi.spyOn(store, "userActive").mockImplementation(() => {}),
    checkPresence: vi.spyOn(store, "checkPresence").mockImplementation(() => {}),
    online: vi.spyOn(store, "online").mockImplementation(() => {}),
  };
  const detach = attachToDocument(store);
  attachments.push(detach);
  return { calls, detach };
}

describe("attachToDocument", () => {
  it("in a browser tab tells the store the tab is visible at once; inside the shell leaves visibility to the shell", () => {
    expect(attached().calls.setVisible.mock.calls).toEqual([[true]]);
    const inShell = attached(new RecordingBridge("tray")).calls;
    expect(inShell.setVisible).not.toHaveBeenCalled();
    expect(inShell.userActive).toHaveBeenCalledTimes(1);
  });

  it.each([
    [prefKey("activeAt"), 1],
    ["kestrune.emoji.recent", 0],
    [null, 0],
  ])("a storage event for %s checks presence %i times", (key, times) => {
    const { calls, detach } = attached();
    window.dispatchEvent(new StorageEvent("storage", { key }));
    expect(calls.checkPresence).toHaveBeenCalledTimes(times);
    detach();
  });

  it("counts input as activity and reconnects on coming online, until detached", () => {
    const { calls, detach } = attached();
    calls.userActive.mockClear();
    window.dispatchEvent(new KeyboardEvent("keydown"));
    window.dispatchEvent(new Event("online"));
    detach();
    window.dispatchEvent(new KeyboardEvent("keydown"));
    window.dispatchEvent(new Event("online"));
    expect(calls.userActive).toHaveBeenCalledTimes(1);
    expect(calls.online).toHaveBeenCalledTimes(1);
  });

  it("takes the voice-reply shortcut from the page until detached, and leaves AltGr+M to it", () => {
    const { detach } = attached();
    const press = (altGraph: boolean) => {
      const event = new KeyboardEvent("keydown", { code: "KeyM", key: "m", ctrlKey: true, altKey: true, cancelable: true });
      Object.defineProperty(event, "getModifierState", { value: (key: string) => altGraph && key === "AltGraph" });
      window.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect([press(false), press(true)]).toEqual([true, false]);
    detach();
    expect(press(false)).toBe(false);
  });
});
