// Two people's stores over the real Api, LiveChannel and StatusReporter against the server stand-in.

import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { bucketOf } from "@ambrel/protocol";
import { Api } from "../api";
import { LiveChannel } from "../live";
import { memoryKV, SessionStore } from "../session";
import { FakeBridge } from "../test/fakeBridge";
import { FakeChat } from "../test/fakeChat";
import { type StandIns, startStandIns, until } from "../test/standIns";
import { AppStore, type Layout } from "./index";

let standIns: StandIns;

beforeAll(async () => {
  standIns = await startStandIns("two-people-registration-token");
});

afterAll(() => standIns?.close());

function person(layout: Layout, desktop: FakeBridge | null = null) {
  const api = new Api(standIns.ksd.url);
  const store = new AppStore({
    api,
    sessions: new SessionStore(memoryKV()),
    desktop,
    layout,
    desktopPointer: false,
    makeLive: (client, { reporter }) => new LiveChannel({ baseUrl: client.baseUrl, ticket: () => client.liveTicket(), reporter }),
    // Chats are not part of this story.
    makeChat: (events) => new FakeChat(events),
  });
  return { store, desktop };
}

/** Two real stores over real sockets: a machine busy with other builds can take well over the default 5 s. */
const TEST_MS = 60_000;

describe("two people", () => {
  it(
    "one accepts the other's invite, then sees them burning with their score",
    async () => {
      const ann = person("island", new FakeBridge("notch"));
      const bob = person("messenger");
      ann.store.launch();
      bob.store.launch();
      await ann.store.devSignIn("ann", "Ann Lee");
      await bob.store.devSignIn("bob", "Bob Ray");
      await until(ann.store, (s) => s.live === "connected", "Ann is connected");
      await until(bob.store, (s) => s.live === "connected", "Bob is connected");

      const annId = ann.store.getState().me!.id;
      await bob.store.acceptPasted(ann.store.getState().me!.inviteUrl);
      expect(bob.store.getState().toast).toBe("You and Ann are now friends");
      await until(ann.store, (s) => s.friends[bob.store.getState().me!.id] !== undefined, "Ann hears of her new friend");

      const bucket = bucketOf(Date.now());
      ann.desktop!.snapshots.emit({
        state: "burning",
        outPerMin: 2_400,
        tool: "claude-code",
        model: "claude-opus-5",
        surface: "cli",
        buckets: [
          [bucket, 1_234],
          [bucket - 1, 766],
        ],
      });

      await until(
        bob.store,
        (s) => s.friends[annId]?.status.state === "burning" && bob.store.derived.scoreOf(s.friends[annId]) === 2_000,
        "Bob sees Ann burning with her score",
      );
      const seen = bob.store.getState().friends[annId];
      expect(seen.status).toMatchObject({ state: "burning", outPerMin: 2_400, tool: "claude-code" });
      expect(bob.store.derived.ranked.map((f) => f.id)).toEqual([annId]);
      expect(ann.store.derived.myScore).toBe(2_000);

      ann.store.dispose();
      bob.store.dispose();
    },
    TEST_MS,
  );
});
