// Every view and state the harness can mount, as data: a runner mounts each scene, plays its steps in the page
// and reads what it shows (the layout check of `layoutCheck.ts`, a screenshot). Runs in the page and in Node,
// which reads only the names and options.

import type { FriendLive } from "@ambrel/protocol";
import type { ChatMessage } from "../../src/chat/messages";
import type { HarnessApi, MountOptions } from "./main";

export interface Scene {
  name: string;
  mount: MountOptions;
  /** Run in the page after mounting, with the harness; the runner waits for the store to settle after. */
  steps?: (h: HarnessApi) => Promise<void> | void;
}

/** The two window sizes every scene is checked at: a phone and a laptop's browser window. */
export const VIEWPORTS = [
  { name: "phone", width: 390, height: 844 },
  { name: "wide", width: 1100, height: 800 },
] as const;

export const ROOM = "!room-ann";

interface Person {
  id: string;
  name: string;
  score?: number;
  state?: FriendLive["state"];
  status?: string;
  emoji?: string;
}

const CREW: Person[] = [
  { id: "ann", name: "Ann Lee", score: 320_000, state: "burning", status: "shipping the parser", emoji: "🔥" },
  { id: "bo", name: "Bo Kristiansen-Whitfield", score: 120_000, state: "online" },
  { id: "cy", name: "Cy", score: 7_000, state: "idle", status: "lunch, back at two" },
  { id: "dee", name: "Dee Ramanathan", score: 27_000, state: "online" },
  { id: "eli", name: "Eli", state: "online", status: "reading the whole long design document before the meeting" },
  { id: "fay", name: "Fay Okonkwo", state: "offline" },
  { id: "gus", name: "Gus", state: "offline" },
  { id: "hal", name: "Hal Virtanen", score: 1_200, state: "online" },
];

/** What the shell's tracker says you are doing. */
type Doing = { state: "online" | "burning"; outPerMin: number; tool?: string };
const RESTING: Doing = { state: "online", outPerMin: 0 };

/** Friends in the live feed, your own score from the shell's tracker when there is a shell. */
function people(h: HarnessApi, list: Person[] = CREW, mine = 48_000, doing = RESTING): void {
  const f = h.fixtures;
  // Your score before the hello, whose standings later checks compare with: learnt after it, a score passing
  // friends would be news, an overtake's moment taking the island a moment later.
  try {
    h.bridge.snapshots.emit({ ...doing, buckets: f.scored(mine) });
  } catch {
    // A browser tab has no shell to report a score.
  }
  h.h.live.hello({
    friends: list.map((p) =>
      f.friendLive(p.id, {
        displayName: p.name,
        buckets: p.score ? f.scored(p.score) : [],
        state: p.state ?? "online",
        outPerMin: p.state === "burning" ? 2_400 : 0,
        tool: p.state === "burning" ? "claude-code" : undefined,
        statusMessage: p.status ?? "",
        statusEmoji: p.emoji,
      }),
    ),
  });
}

/** Requests, key asks and Not here yet under the list. */
function extras(h: HarnessApi): void {
  const now = h.store.getState().now;
  h.set({
    requests: [
      { id: "r1", displayName: "Rex Moe" },
      { id: "r2", displayName: "Rosalind Featherstonehaugh" },
    ],
    keyAsks: [{ id: "k1", deviceId: "D1", deviceName: "Ambrel Web (Firefox)", pub: "x", at: now - 14 * 60_000 }],
    notHereYet: [
      { id: "slack:U1", slackId: "U1", name: "Ivo Petrov", detail: "Slack" },
      { id: "slack:U2", slackId: "U2", name: "Jun Takahashi-Lindqvist", detail: "Slack Connect" },
    ],
  } as never);
}

const SLACK_PEOPLE = {
  connected: true,
  teams: [{ id: "T1", name: "Acme" }],
  syncing: false,
  onKestrune: [
    { userId: "u1", displayName: "Ann Lee", slackName: "ann", team: "Acme", status: "none" },
    { userId: "u2", displayName: "Bartholomew Featherstonehaugh", slackName: "bart", team: "Acme", status: "requested" },
  ],
  invitable: [
    { slackId: "S1", name: "Grace Hopper", team: "Acme", external: false, invitedAt: null },
    { slackId: "S2", name: "Radia Perlman", team: "Partner", external: true, invitedAt: "2030-01-01T00:00:00.000Z" },
  ],
};

/** A picture of one colour with a cross on it, as a data address, drawn in the page. */
function picture(w: number, h: number, colour: string): string {
  const canvas = document.createElement("canvas");
  canvas.width = w;
  canvas.height = h;
  const g = canvas.getContext("2d")!;
  g.fillStyle = colour;
  g.fillRect(0, 0, w, h);
  g.strokeStyle = "#fff";
  g.lineWidth = Math.max(2, Math.min(w, h) / 40);
  g.beginPath();
  g.moveTo(0, 0);
  g.lineTo(w, h);
  g.moveTo(w, 0);
  g.lineTo(0, h);
  g.stroke();
  return canvas.toDataURL("image/jpeg", 0.7);
}

type Message = Partial<ChatMessage> & Pick<ChatMessage, "id">;

/** Ann's chat open over these messages (text unless said), oldest first, a minute apart. */
function chatWith(h: HarnessApi, list: Message[], pictures: Record<string, string> = {}): void {
  people(h);
  const chat = h.h.chat as unknown as { imageUrl: (image: { mxc: string }) => Promise<string> };
  chat.imageUrl = async (image) => pictures[image.mxc] ?? "";
  h.set({ chatReady: true, hasMore: { [ROOM]: false } } as never);
  const now = Date.now();
  h.h.chat.events.messages(
    ROOM,
    list.map((m, i) => ({
      kind: "text",
      text: "",
      own: false,
      ts: now - (list.length - i) * 60_000,
      pending: false,
      failed: false,
      eventId: `$${m.id}`,
      ...m,
    })) as ChatMessage[],
  );
  h.store.openChat("ann");
}

const TALK: Message[] = [
  { id: "t1", text: "are you still on the migration?" },
  { id: "t2", own: true, text: "yes, the agent is rewriting the second half of the schema now", read: true },
  { id: "t3", text: "🔥" },
  { id: "t4", own: true, text: "👍🎉🚀" },
  {
    id: "t5",
    text: "ok. ping me when it lands, I want to run the long benchmark suite before anyone merges",
    reactions: [
      { key: "👍", count: 1, mine: true },
      { key: "😂", count: 2, mine: false },
    ],
  },
  {
    id: "t6",
    own: true,
    text: "will do",
    reply: {
      eventId: "$t5",
      own: false,
      text: "ok. ping me when it lands, I want to run the long benchmark suite before anyone merges",
    },
  },
  { id: "t7", text: "https://example.com/a/very/long/address/that/does/not/break/anywhere/on/its/own/at/all" },
];

const MORE_TALK: Message[] = [
  { id: "t8", text: "also, the staging box is out of disk again" },
  { id: "t9", text: "I cleared the old build caches but it keeps filling up with crash dumps from the nightly run" },
  { id: "t10", text: "can your agent look at that after the migration?" },
];

const PICTURES: Message[] = [
  {
    id: "p1",
    kind: "image",
    text: "small.jpg",
    image: { mxc: "mxc://hs/small", mimetype: "image/jpeg", name: "small.jpg", w: 80, h: 60 },
  },
  {
    id: "p2",
    kind: "image",
    own: true,
    text: "wide.jpg",
    image: { mxc: "mxc://hs/wide", mimetype: "image/jpeg", name: "wide.jpg", w: 1600, h: 400 },
  },
  {
    id: "p3",
    kind: "image",
    text: "tall.jpg",
    image: { mxc: "mxc://hs/tall", mimetype: "image/jpeg", name: "tall.jpg", w: 400, h: 1600 },
  },
  {
    id: "p4",
    kind: "image",
    own: true,
    text: "huge.jpg",
    image: { mxc: "mxc://hs/huge", mimetype: "image/jpeg", name: "huge.jpg", w: 4000, h: 3000 },
  },
];

function pictureUrls(): Record<string, string> {
  return {
    "mxc://hs/small": picture(80, 60, "#2a6"),
    "mxc://hs/wide": picture(1600, 400, "#36c"),
    "mxc://hs/tall": picture(400, 1600, "#c63"),
    "mxc://hs/huge": picture(4000, 3000, "#639"),
  };
}

const VOICE: Message[] = [
  { id: "v0", text: "listen to this" },
  {
    id: "v1",
    kind: "voice",
    text: "voice note",
    voice: {
      mxc: "mxc://hs/v1",
      mimetype: "audio/wav",
      duration: 7_400,
      waveform: Array.from({ length: 40 }, (_, i) => (i % 7) / 7),
    },
  },
  {
    id: "v2",
    kind: "voice",
    own: true,
    text: "voice note",
    voice: { mxc: "mxc://hs/v2", mimetype: "audio/wav", duration: 63_000, waveform: [] },
  },
];

/** Types into the composer as a person would, one edit with the caret at its end. */
function typeInto(selector: string, text: string): void {
  const field = document.querySelector<HTMLTextAreaElement | HTMLInputElement>(selector);
  if (!field) throw new Error(`nothing matches ${selector}`);
  field.focus();
  const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), "value")!.set!;
  setter.call(field, text);
  field.setSelectionRange(text.length, text.length);
  field.dispatchEvent(new Event("input", { bubbles: true }));
}

function press(selector: string): void {
  const node = document.querySelector<HTMLElement>(selector);
  if (!node) throw new Error(`nothing matches ${selector}`);
  node.click();
}

/** Waits until the selector matches, for what loads in its own time (the emoji table, a picture). */
async function until(selector: string): Promise<void> {
  for (let i = 0; i < 100; i++) {
    if (document.querySelector(selector)) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`nothing came to match ${selector}`);
}

/** Every picture on the page has loaded (or failed). */
async function picturesLoaded(): Promise<void> {
  await Promise.all([...document.images].map((img) => img.decode().catch(() => {})));
}

const globalBoard = (period: "day" | "week") => ({
  period,
  scope: "global",
  entries: Array.from({ length: 10 }, (_, i) => ({
    id: i % 3 === 0 ? `g${i}` : undefined,
    name: ["Ann L.", "Bo K.", "Cy L.", "Dee R.", "Eli M.", "Fay O.", "Gus P.", "Hal V.", "Ivo P.", "Jun T."][i],
    tokens: 9_000_000 - i * 700_000,
    rank: i + 1,
    friend: i % 3 === 0,
    burning: i === 0,
  })),
  me: { rank: 1_273, tokens: 4_200 },
  total: 31_204,
});

function boardAt(h: HarnessApi, scope: "friends" | "global", period: "day" | "week"): void {
  people(h);
  const data = scope === "global" ? { [`${period}:global`]: globalBoard(period) } : {};
  h.set({ board: { period, scope, data, loading: false, error: false } } as never);
}

const island = (mode: string, steps?: Scene["steps"], name = `island ${mode}`): Scene => ({
  name,
  mount: { view: "Island" },
  steps: async (h) => {
    people(h);
    await steps?.(h);
    h.set({ mode } as never);
  },
});

const messengerChat = (name: string, list: Message[], more?: (h: HarnessApi) => Promise<void> | void): Scene => ({
  name,
  // With the shell's tracker, so that the pane shows the duel.
  mount: { view: "Messenger", layout: "messenger", style: "tray" },
  steps: async (h) => {
    chatWith(h, list, list === PICTURES ? pictureUrls() : {});
    await h.settle();
    await picturesLoaded();
    await more?.(h);
  },
});

const onboarding = (name: string, signIn: object, more?: (h: HarnessApi) => void): Scene => ({
  name,
  mount: { view: "Messenger", layout: "messenger", bridge: false },
  steps: (h) => {
    people(h);
    more?.(h);
    h.set({ mode: "onboarding", signIn } as never);
  },
});

export const SCENES: Scene[] = [
  island("rest"),
  island("peek", (h) => h.set({ hints: { hover: false, click: true } } as never)),
  island("live", (h) =>
    h.set({ liveMoment: { id: 1, who: "Ann Lee", what: "is burning 2.4k/min", accent: "hot", icon: "burning" } } as never),
  ),
  {
    name: "island message",
    mount: { view: "Island" },
    steps: (h) => {
      people(h);
      const now = Date.now();
      const base = { own: false, pending: false, failed: false, kind: "text" as const };
      const list = [
        { ...base, id: "b0", own: true, text: "Are you there?", ts: now - 60_000 },
        { ...base, id: "b1", text: "yes, just got back", ts: now - 30_000 },
        { ...base, id: "b2", text: "the benchmark finished and the numbers look much better than yesterday's run", ts: now },
      ];
      h.h.chat.events.messages(ROOM, list);
      h.h.chat.events.unread(ROOM, 2);
      h.h.chat.events.incoming(ROOM, list[2]);
      h.store.engageBanner();
    },
  },
  island("list", extras),
  island(
    "list",
    (h) => {
      h.store.openList();
      h.store.setEditingStatus(true);
    },
    "island list with the status picker",
  ),
  island(
    "list",
    async (h) => {
      h.store.openList();
      h.store.setEditingStatus(true);
      await h.settle();
      press('[aria-label="Add status emoji"]');
      await until(".ks-emoji-cell");
    },
    "island list with the status emoji picker",
  ),
  island("list", (h) => h.store.setAvailabilityMenu(true), "island list with the availability menu"),
  island("chat", (h) => chatWith(h, TALK)),
  island(
    "chat",
    async (h) => {
      chatWith(h, PICTURES, pictureUrls());
      await h.settle();
      await picturesLoaded();
    },
    "island chat pictures",
  ),
  island("settings"),
  island("board", (h) => boardAt(h, "global", "day")),
  { name: "island sign-in", mount: { view: "Island", signedIn: false } },
  { name: "page", mount: { view: "Page", layout: "messenger", bridge: false }, steps: (h) => people(h) },
  {
    name: "desktop messenger window",
    mount: { view: "Desktop", layout: "tray", style: "tray" },
    steps: (h) => {
      document.documentElement.dataset.shell = "desktop";
      document.documentElement.dataset.surface = "window";
      people(h);
      h.set({ visible: true, mode: "list" } as never);
    },
  },
  {
    // Your own grey line is the burn line, too long for the side list with the tool's name in it.
    name: "desktop messenger window, you burning",
    mount: { view: "Desktop", layout: "tray", style: "tray" },
    steps: (h) => {
      document.documentElement.dataset.shell = "desktop";
      document.documentElement.dataset.surface = "window";
      people(h, CREW, 48_000, { state: "burning", outPerMin: 2_400, tool: "claude-code" });
      h.set({ visible: true, mode: "list" } as never);
    },
  },
  {
    name: "messenger list",
    mount: { view: "Messenger", layout: "messenger", bridge: false },
    steps: (h) => {
      people(h);
      extras(h);
    },
  },
  messengerChat("chat text", TALK),
  messengerChat("chat pictures", PICTURES),
  messengerChat("chat voice notes", VOICE, (h) => {
    const chat = h.h.chat as unknown as { voiceUrl: () => Promise<string> };
    const url = URL.createObjectURL(h.fixtures.wav(2));
    chat.voiceUrl = async () => url;
  }),
  messengerChat("chat emoji suggestions", TALK, async () => {
    typeInto("#ks-chat-input", "see you :fir");
    await until(".ks-emoji-suggestion");
  }),
  messengerChat("chat emoji picker", TALK, async () => {
    press('[aria-label="Emoji"]');
    await until(".ks-emoji-cell");
  }),
  messengerChat("chat tapback picker", TALK, async () => {
    press('[data-msg="t5"] .ks-react-btn');
    await until(".ks-tapback-picker");
  }),
  messengerChat("chat tapback picker on your message", TALK, async () => {
    press('[data-msg="t2"] .ks-react-btn');
    await until(".ks-tapback-picker");
  }),
  messengerChat("chat replying", TALK, async () => {
    press('[data-msg="t5"] .ks-reply-btn');
    await until(".ks-replying");
  }),
  messengerChat("chat more sheet", TALK, async () => {
    press('[aria-label="More for Ann"]');
    await until(".ks-sheet-over");
  }),
  messengerChat("chat delete confirmation", TALK, async () => {
    press('[data-msg="t2"] .ks-react-btn');
    await until(".ks-tap-actions .ks-danger-text");
    press(".ks-tap-actions .ks-danger-text");
    await until(".ks-tap-confirm");
  }),
  messengerChat("chat picture viewer", PICTURES, async () => {
    press('[aria-label="Open wide.jpg"]');
    await until(".ks-lightbox img");
    await picturesLoaded();
  }),
  // Enough talk that the menu opens over their bubbles.
  messengerChat("chat attach menu", [...TALK, ...MORE_TALK], async () => {
    press('[aria-label="Attach"]');
    await until(".ks-plus-menu");
  }),
  {
    name: "page picture viewer",
    mount: { view: "Page", layout: "messenger", bridge: false },
    steps: async (h) => {
      chatWith(h, PICTURES, pictureUrls());
      await h.settle();
      await picturesLoaded();
      press('[aria-label="Open wide.jpg"]');
      await until(".ks-lightbox img");
      await picturesLoaded();
    },
  },
  {
    // With the shell's tracker your score is known, so Friends · Today is the live board.
    name: "board friends today",
    mount: { view: "Messenger", layout: "messenger", style: "tray" },
    steps: (h) => {
      boardAt(h, "friends", "day");
      h.store.openBoard();
    },
  },
  {
    name: "board global week, you far down",
    mount: { view: "Messenger", layout: "messenger", bridge: false },
    steps: (h) => {
      h.store.openBoard();
      boardAt(h, "global", "week");
    },
  },
  {
    name: "settings",
    mount: { view: "Messenger", layout: "messenger", bridge: false },
    steps: (h) => {
      people(h);
      h.store.openSettings();
      h.set({ settings: { blocks: [{ id: "z", displayName: "Zed Blocked" }], confirmDelete: true, busy: false } } as never);
    },
  },
  onboarding("sign-in email", { step: "email" }),
  onboarding("sign-in code", { step: "code", email: "mia.featherstonehaugh@example.com" }),
  onboarding("sign-in name", { step: "name", email: "mia@example.com", code: "123456" }),
  onboarding("browser extension", { step: "extension", next: { step: "friends" } }),
  {
    name: "slack",
    mount: { view: "Messenger", layout: "messenger", bridge: false },
    steps: (h) => {
      people(h);
      h.set({ providers: { email: true, providers: [], slackConnect: true } } as never);
      h.h.server.on("GET /v1/slack/people", { status: 200, body: SLACK_PEOPLE });
      h.set({ mode: "onboarding", signIn: { step: "slack" } } as never);
      h.store.openSlack();
    },
  },
  onboarding("race card 1", { step: "race", page: 0, next: { step: "friends" } }),
  onboarding("race card 2", { step: "race", page: 1, next: { step: "friends" } }),
  onboarding("race card 2, only you", { step: "race", page: 1, next: { step: "friends" } }, (h) =>
    h.set({ friends: {} } as never),
  ),
  onboarding("find friends", { step: "friends" }),
  onboarding("find friends, no friends yet", { step: "friends" }, (h) => h.set({ friends: {} } as never)),
  onboarding("inviter with also-friends", { step: "inviter", friendId: "ann" }, (h) =>
    h.set({
      nudgedBy: [
        { id: "ann", displayName: "Ann Lee", status: "friends" },
        { id: "bo", displayName: "Bo Kristiansen-Whitfield", status: "friends" },
        { id: "cy", displayName: "Cy", status: "friends" },
        { id: "rex", displayName: "Rex Moe", status: "incoming" },
      ],
      requests: [{ id: "rex", displayName: "Rex Moe" }],
    } as never),
  ),
  onboarding("recovery new key", { step: "recovery" }, (h) =>
    h.set({ e2ee: { kind: "new-key", recoveryKey: "EsTc LW2K PGiF wKEo 7d3X 9aQm" } } as never),
  ),
  onboarding("recovery enter key", { step: "recovery-enter" }, (h) =>
    h.set({ e2ee: { kind: "needs-key" }, handoff: "declined" } as never),
  ),
  {
    name: "encryption settings",
    mount: { view: "EncryptionSettings", bridge: false },
    steps: (h) => h.set({ e2ee: { kind: "needs-key" }, handoff: "idle" } as never),
  },
];
