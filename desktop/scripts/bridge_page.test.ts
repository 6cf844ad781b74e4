// Both ends of the bridge together: the injected script read through the page's `desktopBridge()`, a snapshot
// in the shell's JSON form turned into status frames, and the page's tray state reaching `set_tray`.
import { afterEach, expect, it, vi } from "vitest";
import { readConfig } from "../../web/src/config";
import { desktopBridge, StatusReporter, trayState, type DesktopBridge } from "../../web/src/desktop";
import type { ReportMsg } from "../../web/src/live";
import { FakeHost, fakeWindow, runScript, scriptText, settle } from "./fake_page";

// What the shell's `write_snapshot_json` writes for a burning Codex session.
const SHELL_JSON =
  '{"state":"burning","outPerMin":4200,"tool":"codex","model":"gpt-5","surface":null,' +
  '"buckets":[[2833333,120],[2833334,80]],"away":false}';

/** `server` is the JavaScript literal the shell puts in for the server's address. */
function pageWithBridge(style: string, server = "null"): { host: FakeHost; bridge: DesktopBridge } {
  const host = new FakeHost();
  const page = fakeWindow({ __ambrelHost: host });
  runScript(page, scriptText("./bridge.js", { __STYLE__: style, __SERVER_URL__: server }));
  vi.stubGlobal("window", page);
  const bridge = desktopBridge();
  if (!bridge) throw new Error("the page found no bridge");
  return { host, bridge };
}

afterEach(() => {
  vi.unstubAllGlobals();
});

it("is the page's bridge, with the style the shell filled in", () => {
  const { bridge } = pageWithBridge("notch");
  expect(bridge.style).toBe("notch");
  expect(typeof bridge.onSnapshot).toBe("function");
});

it("gives the page the server the shell names, and the build's when it names none", () => {
  const settings = { VITE_KSD_URL: "https://api.example" };
  expect(readConfig(settings, pageWithBridge("tray", '"http://127.0.0.1:41234/"').bridge.serverUrl).ksdUrl).toBe(
    "http://127.0.0.1:41234",
  );
  expect(readConfig(settings, pageWithBridge("tray").bridge.serverUrl).ksdUrl).toBe("https://api.example");
});

it("turns the shell's snapshot into status and score frames, from the reply and then from events", async () => {
  const { host, bridge } = pageWithBridge("tray");
  const sent: ReportMsg[] = [];
  const reporter = new StatusReporter(
    (m) => sent.push(m),
    () => true,
    () => 1_700_000_000_000,
  );
  bridge.onSnapshot((s) => reporter.update(s));

  host.reply("current_snapshot", JSON.parse(SHELL_JSON));
  await settle();
  expect(sent).toEqual([
    { t: "st", state: "burning", outPerMin: 4200, tool: "codex", model: "gpt-5" },
    {
      t: "sc",
      b: [
        [2833333, 120],
        [2833334, 80],
      ],
    },
  ]);

  const idle = { ...JSON.parse(SHELL_JSON), state: "idle", outPerMin: 0, away: true };
  host.emit("kestrune://snapshot", idle);
  expect(sent.at(-1)).toEqual({ t: "st", state: "idle", outPerMin: 0, tool: "codex", model: "gpt-5" });
});

it("hands the page's tray state to set_tray and its window asks to the shell", () => {
  const { host, bridge } = pageWithBridge("tray");
  bridge.setTray?.(
    trayState(
      { phase: "signIn", friends: {} },
      {
        glow: null,
        unreadFriend: null,
        myRate: 0,
        scoreOf: () => 0,
      },
    ),
  );
  bridge.setIslandSize?.(320, 48);
  bridge.openWindow?.();
  expect(host.invocations.slice(-3).map((c) => [c.name, c.args])).toEqual([
    ["set_tray", { glow: null, tooltip: "Ambrel · Sign in" }],
    ["set_island_size", { width: 320, height: 48 }],
    ["open_window", undefined],
  ]);
});

it("gives the page the visibility, front and links as its subscriptions expect", async () => {
  const { host, bridge } = pageWithBridge("tray");
  const seen: unknown[] = [];
  bridge.onVisibility?.((v) => seen.push(["visible", v]));
  bridge.onFront?.((f) => seen.push(["front", f]));
  host.reply("window_open", true);
  host.reply("window_front", false);
  host.reply("take_links", ["kestrune://invite/abc"]);
  await settle();
  const stop = bridge.onLink?.((l) => seen.push(["link", l]));
  stop?.();
  host.emit("kestrune://links", null);
  host.reply("take_links", ["kestrune://invite/later"]);
  await settle();
  bridge.onLink?.((l) => seen.push(["link", l]));
  expect(seen).toEqual([
    ["visible", true],
    ["front", false],
    ["link", "kestrune://invite/abc"],
    ["link", "kestrune://invite/later"],
  ]);
});
