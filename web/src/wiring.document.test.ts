// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import { attachToDocument, createApp } from "./app";
import { memoryKV, prefKey } from "./session";
import { RecordingBridge } from "./test/recordingBridge";

function attached(desktop: RecordingBridge | null = null) {
  const store = createApp({ storage: memoryKV(), pendingStorage: memoryKV(), desktop, tracker: null });
  const calls = {
    setVisible: vi.spyOn(store, "setVisible").mockImplementation(() => {}),
    userActive: vi.spyOn(store, "userActive").mockImplementation(() => {}),
    checkPresence: vi.spyOn(store, "checkPresence").mockImplementation(() => {}),
    online: vi.spyOn(store, "online").mockImplementation(() => {}),
  };
  const detach = attachToDocument(store);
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
});
