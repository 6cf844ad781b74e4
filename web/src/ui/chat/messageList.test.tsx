// @vitest-environment jsdom
import { act, createRef } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { useTestRoot } from "../../test/reactRoot";
import type { ChatMessage } from "../../chat/messages";
import { MessageList, type BubbleActions, type MessageListProps } from "./MessageList";

const drawn = vi.hoisted(() => [] as string[]);
vi.mock("./Bubble", async (original) => {
  const real = await original<typeof import("./Bubble")>();
  return {
    Bubble: (props: Parameters<typeof real.Bubble>[0]) => {
      drawn.push(props.m.id);
      return real.Bubble(props);
    },
  };
});

const dom = useTestRoot();
beforeEach(() => {
  drawn.length = 0;
});

const noop = () => {};
const actions: BubbleActions = {
  retry: noop,
  edit: noop,
  delete: noop,
  picker: noop,
  react: noop,
  reply: noop,
  quote: noop,
  copy: noop,
  open: noop,
  loaded: noop,
};
const msg = (id: string, own = false): ChatMessage => ({
  id,
  kind: "text",
  text: `text ${id}`,
  own,
  ts: 1_000,
  pending: false,
  failed: false,
  eventId: `$${id}`,
});

function draw(over: Partial<MessageListProps>, base: MessageListProps): MessageListProps {
  const props = { ...base, ...over };
  act(() => dom.root.render(<MessageList {...props} />));
  return props;
}

describe("the message list", () => {
  it("draws only the bubbles whose message, ticks or picker changed", () => {
    const onDrawn = vi.fn();
    const first = [msg("a"), msg("b", true), msg("c")];
    const d = msg("d");
    const props = draw(
      {},
      {
        box: createRef(),
        messages: first,
        friend: "Ada",
        pane: true,
        delivered: 0,
        picking: null,
        typing: false,
        hasMore: false,
        chatReady: true,
        actions,
        onScroll: noop,
        onLoadMore: noop,
        onDrawn,
      },
    );
    expect(drawn).toEqual(["a", "b", "c"]);

    const cases: Array<[Partial<MessageListProps>, string[]]> = [
      [{ messages: [...first, d] }, ["d"]],
      [{ messages: [first[0]!, { ...first[1]!, text: "edited" }, first[2]!, d] }, ["b"]],
      [{ picking: "c" }, ["c"]],
      // The friend's clients have one's message now: its ticks change.
      [{ delivered: Date.now() }, ["b"]],
      [{ typing: true }, []],
    ];
    let current = props;
    for (const [change, expected] of cases) {
      drawn.length = 0;
      current = draw(change, current);
      expect(drawn).toEqual(expected);
    }
    expect(dom.host.querySelectorAll("[data-msg]")).toHaveLength(4);
    expect(onDrawn).toHaveBeenCalledTimes(cases.length + 1);
  });
});
