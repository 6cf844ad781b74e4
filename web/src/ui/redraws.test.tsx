// @vitest-environment jsdom
import { act } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { ChatMessage } from "../chat/messages";
import { coreOf, friendLive, signedIn, type Harness } from "../test/storeHarness";
import { useTestRoot } from "../test/reactRoot";
import type { State } from "../store";
import { Messenger } from "./Messenger";

/** Who each friend row and the chat's head were drawn for, in order. */
const drawn = vi.hoisted(() => [] as string[]);
vi.mock("./list/lines", async (original) => {
  const real = await original<typeof import("./list/lines")>();
  return {
    ...real,
    friendLine: (input: Parameters<typeof real.friendLine>[0]) => {
      drawn.push(`row ${input.friend.id}`);
      return real.friendLine(input);
    },
  };
});
vi.mock("./chat/ChatHeader", async (original) => {
  const real = await original<typeof import("./chat/ChatHeader")>();
  return {
    ...real,
    ChatHeader: (props: Parameters<typeof real.ChatHeader>[0]) => {
      drawn.push(`head ${props.friend.id}`);
      return real.ChatHeader(props);
    },
  };
});

const dom = useTestRoot();

beforeEach(() => {
  drawn.length = 0;
  // Not in jsdom; the list only follows its own size with it.
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
});

const message = (id: string, text: string, ts: number): ChatMessage => ({
  id,
  kind: "text",
  text,
  own: false,
  ts,
  pending: false,
  failed: false,
  eventId: `$${id}`,
});

/** Ann's chat open in the messenger, Bob in the list beside it. */
async function messenger(): Promise<Harness> {
  const h = await signedIn({ layout: "messenger", friends: [friendLive("ann"), friendLive("bob")] });
  act(() => h.store.openChat("ann"));
  act(() => dom.root.render(<Messenger store={h.store} />));
  drawn.length = 0;
  return h;
}

const set = (h: Harness, patch: (s: State) => Partial<State>) => act(() => coreOf(h.store).set(patch));
const paneSub = () => dom.host.querySelector(".ks-pane-sub")?.textContent;
const rowOf = (id: string) => dom.host.querySelector(`[data-friend="${id}"]`)?.textContent;

describe("the messenger's views", () => {
  const cases: Array<[string, (h: Harness) => void, string[], () => void]> = [
    [
      "a message to Bob draws Bob's row alone",
      (h) => set(h, (s) => ({ messages: { ...s.messages, "!room-bob": [message("b1", "hello from bob", s.now)] } })),
      ["row bob"],
      () => expect(rowOf("bob")).toContain("hello from bob"),
    ],
    [
      "Ann typing draws Ann's row and the head",
      (h) => set(h, (s) => ({ typing: { ...s.typing, "!room-ann": true } })),
      ["row ann", "head ann"],
      () => expect(paneSub()).toBe("typing…"),
    ],
    [
      "Ann's new status draws her row and the head",
      (h) => set(h, (s) => ({ friends: { ...s.friends, ann: { ...s.friends.ann!, statusMessage: "at lunch" } } })),
      ["row ann", "head ann"],
      () => expect(paneSub()).toBe("at lunch"),
    ],
    ["a change that neither shows draws neither", (h) => act(() => h.store.toggleSound()), [], () => {}],
  ];
  it.each(cases)("%s", async (_name, change, expected, shows) => {
    const h = await messenger();
    change(h);
    expect([...new Set(drawn)].sort()).toEqual([...expected].sort());
    shows();
  });
});
