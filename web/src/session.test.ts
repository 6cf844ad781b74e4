import { afterEach, describe, expect, it, vi } from "vitest";
import { DEVICE_ID, memoryKV, newDeviceId, prefKey, SessionStore } from "./session";
import type { KV, Saved } from "./session";
import { failingKV, fullKV } from "./test/fakeStorage";

const SAVED: Saved = {
  session: "s3cret",
  me: {
    id: "u1",
    displayName: "Ann",
    statusMessage: "",
    matrixUserId: "@ann:hs",
    inviteUrl: "https://ksd.example/i/abc123",
    discoverable: true,
    onLeaderboard: true,
  },
  matrix: { homeserver: "https://hs.example", userId: "@ann:hs", accessToken: "mx", deviceId: "KSWEBABCDEFGHJK" },
  deviceId: "KSWEBABCDEFGHJK",
};

const WEB_ID = /^KSWEB[ABCDEFGHJKMNPQRSTUVWXYZ23456789]{10}$/;

describe("saved sign-in", () => {
  it("saves, loads and clears", () => {
    const store = new SessionStore(memoryKV());
    store.save(SAVED);
    expect(store.load()).toEqual(SAVED);
    store.clear();
    expect(store.load()).toBeNull();
  });

  it.each([
    ["nothing stored", null],
    ["an empty text", ""],
    ["text that is not JSON", "{oops"],
    ["JSON null", "null"],
    ["a session that is not text", JSON.stringify({ ...SAVED, session: 5 })],
    ["no Matrix credentials", JSON.stringify({ ...SAVED, matrix: undefined })],
    ["an empty Matrix access token", JSON.stringify({ ...SAVED, matrix: { ...SAVED.matrix, accessToken: "" } })],
  ])("counts %s as signed out and leaves the text in place", (_what, text) => {
    const kv = memoryKV();
    if (text !== null) kv.setItem("kestrune.session", text);
    expect(new SessionStore(kv).load()).toBeNull();
    expect(kv.getItem("kestrune.session")).toBe(text);
  });
});

describe("blocked or full storage", () => {
  it.each([
    ["blocked", failingKV()],
    ["full", fullKV()],
  ])("never throws when storage is %s", (_what, kv: KV) => {
    const store = new SessionStore(kv);
    expect(() => store.save(SAVED)).not.toThrow();
    expect(store.load()).toBeNull();
    expect(() => store.clear()).not.toThrow();
    expect(() => store.setPref("sound", "off")).not.toThrow();
    expect(store.getPref("sound")).toBeNull();
    expect(() => store.markHintSeen("hover")).not.toThrow();
    expect(store.hintSeen("hover")).toBe(false);
    expect(() => store.resetDeviceId()).not.toThrow();
  });

  it("hands out a fresh valid device id on every call while storage fails", () => {
    const store = new SessionStore(failingKV());
    const first = store.deviceId();
    const second = store.deviceId();
    expect(first).toMatch(WEB_ID);
    expect(second).toMatch(WEB_ID);
    expect(first).not.toBe(second);
  });
});

describe("device id", () => {
  it("is made on first use and then kept", () => {
    const kv = memoryKV();
    const store = new SessionStore(kv);
    const id = store.deviceId();
    expect(id).toMatch(WEB_ID);
    expect(kv.getItem("kestrune.deviceId")).toBe(id);
    expect(store.deviceId()).toBe(id);
  });

  it.each([
    ["six characters", "ABC123", true],
    ["thirty-two characters", "A".repeat(32), true],
    ["the desktop sign-in's form", "KSDESKABCDEFGHJK", true],
    ["lower case", "kswebabcdefghjk", false],
    ["five characters", "ABC12", false],
    ["thirty-three characters", "A".repeat(33), false],
    ["a hyphen", "KSWEB-ABCDEFGH", false],
  ])("a stored id of %s (%s) is kept: %s", (_what, stored, kept) => {
    const kv = memoryKV();
    kv.setItem("kestrune.deviceId", stored);
    const id = new SessionStore(kv).deviceId();
    if (kept) {
      expect(id).toBe(stored);
    } else {
      expect(id).toMatch(WEB_ID);
      expect(kv.getItem("kestrune.deviceId")).toBe(id);
    }
  });

  it("resetDeviceId stores a new id for the next sign-in", () => {
    const store = new SessionStore(memoryKV());
    const before = store.deviceId();
    store.resetDeviceId();
    expect(store.deviceId()).not.toBe(before);
    expect(store.deviceId()).toMatch(WEB_ID);
  });

  it("maps each random byte onto the 31-character alphabet", () => {
    const bytes = [0, 30, 31, 62, 255, 8, 9, 22, 23, 24];
    expect(newDeviceId(() => new Uint8Array(bytes))).toBe("KSWEBA9AAHJKZ23");
  });

  it("every new id is 15 characters a device id may have", () => {
    for (let i = 0; i < 200; i++) {
      const id = newDeviceId();
      expect(id).toMatch(WEB_ID);
      expect(id).toMatch(DEVICE_ID);
    }
  });
});

describe("preferences and hints", () => {
  it("stores preferences under their prefixed key and removes them with null", () => {
    const kv = memoryKV();
    const store = new SessionStore(kv);
    store.setPref("sound", "off");
    expect(kv.getItem(prefKey("sound"))).toBe("off");
    expect(prefKey("sound")).toBe("kestrune.pref.sound");
    expect(store.getPref("sound")).toBe("off");
    store.setPref("sound", null);
    expect(kv.getItem("kestrune.pref.sound")).toBeNull();
  });

  it("a hint counts as seen only when its key holds 1", () => {
    const kv = memoryKV();
    const store = new SessionStore(kv);
    kv.setItem("ks.hint.click", "yes");
    expect(store.hintSeen("click")).toBe(false);
    store.markHintSeen("hover");
    expect(kv.getItem("ks.hint.hover")).toBe("1");
    expect(store.hintSeen("hover")).toBe(true);
  });
});

describe("browser stores", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.resetModules();
  });

  /** A fresh copy of the module, so that it opens its stores again. */
  const freshSession = () => import("./session");

  it("uses the page's storage when the probe works, and leaves no probe behind", async () => {
    const platform = memoryKV();
    vi.stubGlobal("localStorage", platform);
    const { browserKV } = await freshSession();
    const kv = browserKV();
    expect(kv).toBe(platform);
    expect(platform.getItem("kestrune.probe")).toBeNull();
    expect(browserKV()).toBe(kv);
  });

  it.each([
    ["refuses writes", () => fullKV()],
    ["refuses every access", () => failingKV()],
    ["is missing", () => undefined],
  ])("falls back to memory for the page's life when storage %s", async (_what, make) => {
    vi.stubGlobal("sessionStorage", make());
    const { browserSessionKV } = await freshSession();
    const kv = browserSessionKV();
    kv.setItem("k", "v");
    expect(browserSessionKV().getItem("k")).toBe("v");
  });

  it("falls back to memory when merely touching storage throws", async () => {
    Object.defineProperty(globalThis, "localStorage", {
      configurable: true,
      get() {
        throw new DOMException("denied", "SecurityError");
      },
    });
    try {
      const { browserKV } = await freshSession();
      browserKV().setItem("k", "v");
      expect(browserKV().getItem("k")).toBe("v");
    } finally {
      delete (globalThis as { localStorage?: unknown }).localStorage;
    }
  });
});
