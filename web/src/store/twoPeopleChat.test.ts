// Two people's stores chatting through the real chat service, over the server and homeserver stand-ins.

import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startHomeserver, type Homeserver } from "@ambrel/homeserver";
import { startKsd, type RunningKsd } from "@ambrel/ksd";
import { Api } from "../api";
import { LazyChat } from "../app";
import type { ChatMessage } from "../chat";
import { LiveChannel } from "../live";
import { memoryKV, SessionStore } from "../session";
import { AppStore, type Layout, type State } from "./index";

const TOKEN = "two-people-chat-registration-token";
const WAIT_MS = 20_000;

let hs: Homeserver;
let ksd: RunningKsd;

beforeAll(async () => {
  hs = await startHomeserver({ registrationToken: TOKEN });
  ksd = await startKsd({ homeserverUrl: hs.url, registrationToken: TOKEN, dev: true });
});

afterAll(async () => {
  await ksd?.close();
  await hs?.close();
});

function person(layout: Layout) {
  const api = new Api(ksd.url);
  const kv = memoryKV();
  const store = new AppStore({
    api,
    sessions: new SessionStore(kv),
    layout,
    desktopPointer: false,
    makeLive: (client, { reporter }) =>
      new LiveChannel({ baseUrl: client.baseUrl, ticket: () => client.liveTicket(), reporter }),
    makeChat: (events) => new LazyChat(events, {}, { deleteStores: async () => {} }),
  });
  return store;
}

/** Resolves with the first state that satisfies the test, failing after a while. */
function until(store: AppStore, test: (s: State) => boolean, what: string): Promise<State> {
  return new Promise((resolve, reject) => {
    const check = () => {
      const s = store.getState();
      if (!test(s)) return;
      stop();
      clearTimeout(timer);
      resolve(s);
    };
    const stop = store.subscribe(check);
    const timer = setTimeout(() => {
      stop();
      reject(new Error("timed out waiting until " + what));
    }, WAIT_MS);
    check();
  });
}

const texts = (list: readonly ChatMessage[] | undefined) => (list ?? []).filter((m) => m.kind === "text");

describe("two people chatting", () => {
  it("send, see typing and unread counts, nudge, tapback, edit and delete", async () => {
    const ann = person("island");
    const bob = person("messenger");
    ann.launch();
    bob.launch();
    await ann.devSignIn("ann", "Ann Lee");
    await bob.devSignIn("bob", "Bob Ray");
    await until(ann, (s) => s.live === "connected", "Ann is connected");
    await until(bob, (s) => s.live === "connected", "Bob is connected");
    await bob.acceptPasted(ann.getState().me!.inviteUrl);
    const annId = ann.getState().me!.id;
    const bobId = bob.getState().me!.id;
    const room = (await until(ann, (s) => !!s.friends[bobId]?.roomId, "Ann has a room with Bob")).friends[bobId].roomId!;
    await until(bob, (s) => s.friends[annId]?.roomId === room, "Bob has the same room");
    await until(ann, (s) => s.chatReady, "Ann's chat syncs");
    await until(bob, (s) => s.chatReady, "Bob's chat syncs");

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
  });
});
