// The browser test harness page: mounts a named view over a store with fake dependencies and a fake shell.

import { flushSync } from "react-dom";
import { createRoot, type Root } from "react-dom/client";
import type { FriendLive, HelloMsg } from "@ambrel/protocol";
import { attachToDocument } from "../../src/app";
import { bucketOf } from "../../src/game";
import type { ShellStyle } from "../../src/desktop";
import type { AppStore, Layout, State } from "../../src/store";
import { RecordingBridge } from "../../src/test/recordingBridge";
import { ImageGone } from "../../src/media";
import { coreOf, friendLive, harness, me, saved, settle, signedIn, type Harness } from "../../src/test/storeHarness";
import "../../src/ui/styles.css";
import { layoutFaults } from "./layoutCheck";
import { drive, sizesToShell } from "./drive";
import { befriend, people, picture, signInPerson, toasts, toneRecording } from "./people";
import { SCENES } from "./scenes";
import { VIEWS } from "./views";
import { wav } from "./wav";

export interface MountOptions {
  view: string;
  /** The store's layout (default "island"). */
  layout?: Layout;
  /** Without a desktop bridge the page behaves as a browser tab (default: with one). */
  bridge?: boolean;
  style?: ShellStyle;
  /** Launch with a saved sign-in and the server's hello (default true). */
  signedIn?: boolean;
  friends?: FriendLive[];
  hello?: Partial<HelloMsg>;
  /** Records with the browser's microphone instead of a fake one. */
  realMic?: boolean;
  /** Attaches the page glue as the page's start-up does (the voice-reply shortcut among it). */
  attachDocument?: boolean;
  /** Props for the view. */
  props?: Record<string, unknown>;
}

let root: Root | null = null;
let detachDocument: () => void = () => {};
let current: { h: Harness; bridge: RecordingBridge | null; records: Array<[string, ...unknown[]]> } | null = null;

function mounted() {
  if (!current) throw new Error("mount a view first");
  return current;
}

/** Two animation frames: React has rendered and the browser has laid out and painted. */
function frames(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())));
}

/** Waits out the entrances and transitions still running (an engine without reduced motion plays them), so a
 * scene is checked and photographed at rest; endless ones, a glow's pulse, are left running. */
async function entrancesDone(): Promise<void> {
  const ending = document.getAnimations().filter((a) => a.effect?.getComputedTiming().endTime !== Infinity);
  await Promise.all(ending.map((a) => a.finished.catch(() => undefined)));
}

const api = {
  async mount(options: MountOptions): Promise<void> {
    const View = VIEWS[options.view];
    if (!View) throw new Error(`no view named ${options.view}`);
    root?.unmount();
    detachDocument();
    detachDocument = () => {};
    current?.h.store.dispose();
    document.documentElement.removeAttribute("data-surface");
    document.documentElement.removeAttribute("data-shell");
    const bridge = options.bridge === false ? null : sizesToShell(new RecordingBridge(options.style ?? "notch"));
    const common = {
      layout: options.layout ?? "island",
      desktop: bridge ?? undefined,
      desktopPointer: false,
      realMic: options.realMic,
    };
    let h: Harness;
    if (options.signedIn === false) {
      h = harness(common);
      h.store.launch();
      await settle();
    } else {
      h = await signedIn({ ...common, friends: options.friends, hello: options.hello });
    }
    const records: Array<[string, ...unknown[]]> = [];
    current = { h, bridge, records };
    if (options.attachDocument) detachDocument = attachToDocument(h.store);
    root = createRoot(document.getElementById("root")!);
    flushSync(() =>
      root!.render(<View store={h.store} props={options.props ?? {}} record={(...r) => records.push(r as [string])} />),
    );
    await frames();
  },

  /** Renders a view over the real store of a person signed in with `people.signIn`. */
  async mountPerson(handle: string, view: string, props: Record<string, unknown> = {}): Promise<void> {
    const View = VIEWS[view];
    const store = people[handle];
    if (!View || !store) throw new Error(`no view named ${view} or nobody signed in as ${handle}`);
    root?.unmount();
    current?.h.store.dispose();
    current = null;
    root = createRoot(document.getElementById("root")!);
    flushSync(() => root!.render(<View store={store} props={props} record={() => {}} />));
    await frames();
  },
  people: { signIn: signInPerson, befriend, stores: people, toasts, picture, toneRecording },

  get store(): AppStore {
    return mounted().h.store;
  },
  get h(): Harness {
    return mounted().h;
  },
  get bridge(): RecordingBridge {
    const bridge = mounted().bridge;
    if (!bridge) throw new Error("this view was mounted without a bridge");
    return bridge;
  },
  /** What the mounted view's callbacks were given, in order. */
  records(name: string): unknown[][] {
    return mounted()
      .records.filter(([n]) => n === name)
      .map(([, ...args]) => args);
  },
  /** Replaces part of the state directly, for the states a test cannot reach quickly through operations. */
  set(patch: Partial<State>): void {
    coreOf(mounted().h.store).set(patch);
  },
  /** Lets pending answers settle, then waits for the next painted frame. */
  async settle(): Promise<void> {
    await settle();
    await frames();
  },
  frames,
  /** Mounts the named scene of `scenes.ts` and plays its steps. */
  async play(name: string): Promise<void> {
    const scene = SCENES.find((s) => s.name === name);
    if (!scene) throw new Error(`no scene named ${name}`);
    await api.mount(scene.mount);
    await scene.steps?.(api);
    await api.settle();
    await entrancesDone();
  },
  layoutFaults,
  fixtures: {
    friendLive,
    me,
    saved,
    /** Score buckets holding `tokens` in the current 10-minute bucket. */
    scored: (tokens: number): Array<[number, number]> => [[bucketOf(Date.now()), tokens]],
    /** The failure of media the homeserver no longer has. */
    gone: () => new ImageGone(),
    /** `seconds` of WAV audio, silent unless `tone`. */
    wav,
  },
};

export type HarnessApi = typeof api;

declare global {
  interface Window {
    harness: HarnessApi;
  }
}

window.harness = api;
void drive(api);
