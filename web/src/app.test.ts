import { describe, expect, it } from "vitest";
import { Api } from "./api";
import { LazyChat, type ChatFactory } from "./app";
import type { ChatEvents } from "./chat";
import { RecoveryKeyStore } from "./cryptoStore";
import { memoryKV, SessionStore } from "./session";
import { AppStore } from "./store";
import { FakeChat } from "./test/fakeChat";
import { FakeLive } from "./test/fakeLive";
import { FakeServer } from "./test/fakeServer";
import { MATRIX, saved } from "./test/storeHarness";

const CONNECTING = "Still connecting to chat. Try again in a moment.";

function lazyChat() {
  const built: FakeChat[] = [];
  const deleted: string[] = [];
  const keys = new RecoveryKeyStore(memoryKV());
  const factory: ChatFactory = (events) => {
    const chat = new FakeChat(events);
    built.push(chat);
    return chat;
  };
  const chat = new LazyChat(
    {} as ChatEvents,
    { recoveryKeys: keys },
    {
      load: async () => factory,
      deleteStores: async (prefix) => {
        deleted.push(prefix);
      },
    },
  );
  return { chat, built, deleted, keys };
}

describe("LazyChat before the chat module has loaded", () => {
  it("remembers the rooms to watch and hands them to the service it builds", async () => {
    const { chat, built } = lazyChat();
    chat.watch(["!a", null, "", undefined]);
    const starting = chat.start(MATRIX);
    // The module load is asynchronous even when nothing has to be fetched.
    chat.watch(["!b"]);
    await starting;
    expect(built).toHaveLength(1);
    expect(built[0].watched).toEqual(["!a", "!b"]);
    expect(built[0].started).toEqual(MATRIX);
    chat.watch(["!c"]);
    expect(built[0].watched).toEqual(["!a", "!b", "!c"]);
  });

  it("fails what needs the service with the connecting sentence, and drops or answers the rest", async () => {
    const { chat } = lazyChat();
    await expect(chat.send("!a", "hi")).rejects.toThrow(CONNECTING);
    await expect(chat.imageUrl({} as never)).rejects.toThrow(CONNECTING);
    await expect(chat.enterRecoveryKey("key")).rejects.toThrow(CONNECTING);
    expect(await chat.loadMore("!a")).toBe(true);
    expect(chat.canLoadMore("!a")).toBe(true);
    chat.poke(["!a"]);
    chat.setTyping("!a", true);
    chat.markRead("!a");
    expect(chat.heldRecoveryKey()).toBeNull();
  });

  it("stopped before the module arrived, builds no service, ever", async () => {
    const { chat, built } = lazyChat();
    const starting = chat.start(MATRIX);
    chat.stop();
    await starting;
    await chat.start(MATRIX);
    expect(built).toEqual([]);
  });

  it("wiped before the module arrived, deletes the device's crypto stores and its held recovery key", async () => {
    const { chat, built, deleted, keys } = lazyChat();
    keys.save(MATRIX.userId, "EsTc 1234");
    keys.save("@other:matrix.test", "EsTc 5678");
    const starting = chat.start(MATRIX);
    expect(chat.heldRecoveryKey()).toBe("EsTc 1234");
    await chat.wipe();
    await starting;
    expect(built).toEqual([]);
    expect(deleted).toEqual([`kestrune:${MATRIX.userId}:${MATRIX.deviceId}`]);
    expect([keys.load(MATRIX.userId), keys.load("@other:matrix.test")]).toEqual([null, "EsTc 5678"]);
  });

  it("wiped without ever being started, has nothing to delete", async () => {
    const { chat, deleted } = lazyChat();
    await chat.wipe();
    expect(deleted).toEqual([]);
  });
});

describe("LazyChat once the service exists", () => {
  it("forwards every operation with all its arguments, and wipes through the service", async () => {
    const { chat, built, deleted } = lazyChat();
    await chat.start(MATRIX);
    const service = built[0];
    await chat.send("!a", "hello", "$quoted");
    expect(service.sent).toEqual([{ roomId: "!a", text: "hello", replyTo: "$quoted" }]);
    service.more = false;
    expect([await chat.loadMore("!a"), chat.canLoadMore("!a")]).toEqual([false, false]);
    chat.markRead("!a");
    expect(service.readRooms).toEqual(["!a"]);
    await chat.wipe();
    expect([service.wiped, deleted]).toEqual([true, []]);
  });

  it("fails a start with the service's own failure", async () => {
    const failing: ChatFactory = (events) => {
      const service = new FakeChat(events);
      service.startFailure = new Error("homeserver down");
      return service;
    };
    const lazy = new LazyChat({} as ChatEvents, {}, { load: async () => failing, deleteStores: async () => {} });
    await expect(lazy.start(MATRIX)).rejects.toThrow("homeserver down");
  });
});

describe("signing out before the chat module has loaded", () => {
  it("still deletes the device's crypto stores and its held recovery key", async () => {
    const kv = memoryKV();
    const sessions = new SessionStore(kv);
    sessions.save(saved());
    const keys = new RecoveryKeyStore(kv);
    keys.save(MATRIX.userId, "EsTc 1234");
    const deleted: string[] = [];
    const store = new AppStore({
      api: new Api("https://ksd.test", new FakeServer().fetch),
      sessions,
      makeLive: (_api, { reporter }) => new FakeLive(reporter),
      makeChat: (events) =>
        new LazyChat(
          events,
          { recoveryKeys: keys },
          {
            // The module is still on its way.
            load: () => new Promise(() => {}),
            deleteStores: async (prefix) => {
              deleted.push(prefix);
            },
          },
        ),
    });
    store.launch();
    store.signOut();
    await Promise.resolve();
    expect(deleted).toEqual([`kestrune:${MATRIX.userId}:${MATRIX.deviceId}`]);
    expect(keys.load(MATRIX.userId)).toBeNull();
    store.dispose();
  });
});
