// Two people's stores chatting through the real chat service, over the server and homeserver stand-ins.

import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { Api } from "../api";
import { LazyChat } from "../app";
import type { ChatMessage } from "../chat";
import { AskerStore, RecoveryKeyStore } from "../cryptoStore";
import { LiveChannel } from "../live";
import { memoryKV, SessionStore } from "../session";
import { type StandIns, startStandIns, until as waitUntil } from "../test/standIns";
import { AppStore, type Layout, type State } from "./index";

/** The key backup reaches a new device only after the sender's client has uploaded it, some seconds on. */
const WAIT_MS = 60_000;
const TEST_MS = 120_000;

let standIns: StandIns;

beforeAll(async () => {
  standIns = await startStandIns("two-people-chat-registration-token");
});

afterAll(() => standIns?.close());

/** One browser: its own storage, so a second one of the same person is a new device. */
function browser(layout: Layout): AppStore {
  const api = new Api(standIns.ksd.url);
  const kv = memoryKV();
  const recoveryKeys = new RecoveryKeyStore(kv);
  return new AppStore({
    api,
    sessions: new SessionStore(kv),
    layout,
    desktopPointer: false,
    makeLive: (client, { reporter }) => new LiveChannel({ baseUrl: client.baseUrl, ticket: () => client.liveTicket(), reporter }),
    makeChat: (events) => new LazyChat(events, { recoveryKeys }),
    askers: new AskerStore(kv),
  });
}

function until(store: AppStore, test: (s: State) => boolean, what: string): Promise<State> {
  return waitUntil(store, test, what, WAIT_MS);
}

const texts = (list: readonly ChatMessage[] | undefined) => (list ?? []).filter((m) => m.kind === "text");
const settledE2ee = (s: State) => s.e2ee.kind !== "checking";

/** Signs a browser in and waits for its live channel, its chat's sync and its encryption set-up. */
async function signIn(store: AppStore, handle: string, name: string): Promise<void> {
  store.launch();
  await store.devSignIn(handle, name);
  await until(store, (s) => s.live === "connected" && s.chatReady && settledE2ee(s), name + " is connected");
}

/** Two people who are friends, and the room of their friendship. */
async function friends(a: [string, string], b: [string, string]) {
  const one = browser("island");
  const two = browser("messenger");
  await signIn(one, ...a);
  await signIn(two, ...b);
  await two.acceptPasted(one.getState().me!.inviteUrl);
  const oneId = one.getState().me!.id;
  const twoId = two.getState().me!.id;
  const room = (await until(one, (s) => !!s.friends[twoId]?.roomId, "a room for the friendship")).friends[twoId].roomId!;
  await until(two, (s) => s.friends[oneId]?.roomId === room, "both in the room");
  return { one, two, oneId, twoId, room };
}

describe("two people chatting", () => {
  it(
    "send, see typing and unread counts, nudge, tapback, edit and delete",
    async () => {
      const { one: ann, two: bob, oneId: annId, twoId: bobId, room } = await friends(["ann", "Ann Lee"], ["bob", "Bob Ray"]);

      // Bob's list is open, not the chat: the message counts as unread and moves Ann's delivery point.
      await ann.send("hello bob", bobId);
      await until(bob, (s) => texts(s.messages[room]).some((m) => m.text === "hello bob" && !m.own), "Bob reads the text");
      await until(bob, (s) => s.unread[room] === 1, "Bob has one unread message");
      await until(ann, (s) => (s.friends[bobId].delivered ?? 0) > 0, "Ann sees it delivered");

      bob.typingChanged("h", annId);
      await until(ann, (s) => s.typing[room] === true, "Ann sees Bob typing");
      bob.typingChanged("", annId);
      await until(ann, (s) => s.typing[room] === false, "Ann sees Bob stop");

      bob.openChat(annId);
      expect(bob.getState().unread[room]).toBe(0);
      const shakes = ann.getState().shake;
      expect(await bob.nudge(annId)).toBe(true);
      await until(ann, (s) => s.shake === shakes + 1, "Ann is shaken by the nudge");

      const hello = texts(bob.getState().messages[room]).find((m) => m.text === "hello bob")!;
      await bob.react(annId, hello.id, "❤️");
      await until(
        ann,
        (s) => texts(s.messages[room]).some((m) => m.own && m.text === "hello bob" && m.reactions?.some((r) => r.key === "❤️")),
        "Ann sees Bob's tapback on her message",
      );

      const mine = texts(ann.getState().messages[room]).find((m) => m.own && m.text === "hello bob")!;
      await ann.editMessage(bobId, mine.id, "hello Bob!");
      await until(bob, (s) => texts(s.messages[room]).some((m) => m.text === "hello Bob!" && m.edited), "Bob sees the edit");
      await ann.deleteMessage(bobId, mine.id);
      await until(
        bob,
        (s) => (s.messages[room] ?? []).some((m) => m.id === hello.id && m.kind === "deleted"),
        "Bob sees the message deleted",
      );

      ann.dispose();
      bob.dispose();
    },
    TEST_MS,
  );

  it(
    "a second device gets the earlier messages through the key hand-off",
    async () => {
      const { one: cat, two: dan, oneId: catId, twoId: danId, room } = await friends(["cat", "Cat Ode"], ["dan", "Dan Pike"]);
      expect(cat.getState().e2ee.kind).toBe("new-key");
      await dan.send("before your new laptop", catId);
      await until(cat, (s) => texts(s.messages[room]).some((m) => m.text === "before your new laptop"), "Cat reads it");

      const laptop = browser("messenger");
      await signIn(laptop, "cat", "Cat Ode");
      expect(laptop.getState().e2ee.kind).toBe("needs-key");
      await until(laptop, (s) => (s.messages[room] ?? []).some((m) => m.kind === "undecryptable"), "the laptop sees it locked");

      await laptop.askForKeys();
      expect(laptop.getState().handoff).toBe("asking");
      const [ask] = (await until(cat, (s) => s.keyAsks.length === 1, "Cat is asked on her first device")).keyAsks;
      await cat.allowKeys(ask);
      expect(cat.getState().toast).toBe("Browser can read your chats now");

      await until(laptop, (s) => s.e2ee.kind === "ready" && s.handoff === "idle", "the laptop opens the keys");
      await until(
        laptop,
        (s) => texts(s.messages[room]).some((m) => m.text === "before your new laptop" && !m.own),
        "the laptop reads the earlier message",
      );
      await laptop.send("on the laptop now", danId);
      await until(dan, (s) => texts(s.messages[room]).some((m) => m.text === "on the laptop now"), "Dan reads the laptop");

      for (const store of [cat, dan, laptop]) store.dispose();
    },
    TEST_MS,
  );
});
