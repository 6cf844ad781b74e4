// The main road through the real program: a line an agent appends to its transcript makes the desktop page report
// "burning" to the server stand-in, and a friend's store sees it; the program then ends on the system's request as
// through the tray's quit. AMBREL_DESKTOP names the program, AMBREL_E2E_SHOTS the folder for the screenshots.
import { execFileSync } from "node:child_process";
import { appendFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, expect, it } from "vitest";
import { Api } from "../../../web/src/api";
import { LiveChannel } from "../../../web/src/live";
import { memoryKV, SessionStore } from "../../../web/src/session";
import { AppStore } from "../../../web/src/store";
import { FakeChat } from "../../../web/src/test/fakeChat";
import { startStandIns, until, type StandIns } from "../../../web/src/test/standIns";
import { Program, WAIT_MS } from "./program";
import { TOOL_MS } from "./windows";

const program = process.env.AMBREL_DESKTOP ?? "";
const shots = process.env.AMBREL_E2E_SHOTS ?? "";
const appData = join(process.env.XDG_DATA_HOME ?? "", "ai.kestrune.desktop");
let standIns: StandIns;
let bob: AppStore;
let annId: string;
let home: string | undefined;
let transcript: string;
let env: NodeJS.ProcessEnv;
let running: Program | null = null;

function screenshot(name: string): void {
  execFileSync("import", ["-window", "root", join(shots, name)], { timeout: TOOL_MS });
}

/** A Claude Code assistant line of a turn still at work, written now. */
function claudeOutput(messageId: string, tokens: number): string {
  return (
    JSON.stringify({
      type: "assistant",
      timestamp: new Date().toISOString(),
      entrypoint: "cli",
      requestId: `req-${messageId}`,
      message: { id: messageId, model: "claude-road", stop_reason: "tool_use", usage: { output_tokens: tokens } },
    }) + "\n"
  );
}

beforeAll(async () => {
  standIns = await startStandIns("main-road-registration-token", {
    webOrigins: ["http://localhost:5173", "app://localhost"],
  });

  // Ann is the person at this desktop; she exists before her program signs her in with the same handle.
  const signIn = await fetch(`${standIns.ksd.url}/v1/auth/dev`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ handle: "ann", displayName: "Ann", deviceId: "KSROADANN1", deviceName: "test" }),
  });
  const ann = (await signIn.json()) as { user: { id: string; inviteUrl: string } };
  annId = ann.user.id;

  const api = new Api(standIns.ksd.url);
  bob = new AppStore({
    api,
    sessions: new SessionStore(memoryKV()),
    layout: "messenger",
    desktopPointer: false,
    makeLive: (client, { reporter }) => new LiveChannel({ baseUrl: client.baseUrl, ticket: () => client.liveTicket(), reporter }),
    makeChat: (events) => new FakeChat(events),
  });
  bob.launch();
  await bob.devSignIn("bob", "Bob Ray");
  await bob.acceptPasted(ann.user.inviteUrl);
  await until(bob, (s) => s.friends[annId] !== undefined, "Bob has Ann as a friend", WAIT_MS);

  home = mkdtempSync(join(tmpdir(), "ambrel-road-home-"));
  mkdirSync(join(home, ".claude", "projects", "road"), { recursive: true });
  transcript = join(home, ".claude", "projects", "road", "session.jsonl");
  writeFileSync(transcript, "");
  env = {
    ...process.env,
    KS_SERVER_URL: standIns.ksd.url,
    KS_DESKTOP_DEV_HANDLE: "ann",
    KS_TRACK_HOME: home,
    KS_DEBUG: "1",
  };
});

afterAll(async () => {
  await running?.end("SIGKILL");
  bob?.dispose();
  await standIns?.close();
  if (home) rmSync(home, { recursive: true, force: true });
});

it("signs the page in against the server named at start, which tells the friend", async () => {
  running = new Program(program, env);
  await running.line("ambrel-desktop: window open");
  await until(bob, (s) => (s.friends[annId]?.status.state ?? "offline") !== "offline", "Ann comes online", WAIT_MS);
});

it("reports burning when a line is appended to a transcript, and the friend sees it with the score", async () => {
  appendFileSync(transcript, claudeOutput("msg-1", 1_200));
  const seen = await until(
    bob,
    (s) => s.friends[annId]?.status.state === "burning" && bob.derived.scoreOf(s.friends[annId]!) === 1_200,
    "Bob sees Ann burning with her score",
    WAIT_MS,
  );
  expect(seen.friends[annId]!.status).toMatchObject({ state: "burning", tool: "claude-code", model: "claude-road" });
  expect(seen.friends[annId]!.status.outPerMin).toBeGreaterThan(0);
  // Let the page draw its friend before the picture.
  await new Promise((resolve) => setTimeout(resolve, 1_500));
  screenshot("messenger-signed-in.png");
});

it("ends on SIGTERM as through the tray's quit: the shown window's place saved, exit code 0", async () => {
  const place = join(appData, "window-place");
  expect(existsSync(place)).toBe(false);
  expect(await running!.end("SIGTERM")).toBe(0);
  const saved = JSON.parse(readFileSync(place, "utf8"));
  expect(Object.keys(saved)).toEqual(["x", "y", "width", "height", "maximized"]);
  expect(saved.width).toBeGreaterThanOrEqual(360);
  running = null;
});

it("starts again signed in, shows the island in the notch style, and ends on SIGINT", async () => {
  writeFileSync(join(appData, "messenger-style"), "notch");
  running = new Program(program, env);
  await running.line("ambrel-desktop: window ready (notch)");
  await running.line("ambrel-desktop: island shown");
  // Signed in: the island either asks to have the account's new recovery key saved (when this start is the one
  // whose chat made it; on a slow machine the first start may have made it already) or gives its hover hint,
  // which only a signed-in page shows.
  await running.line(/Save your recovery key|\[ui\] text: Hover here to peek/);
  await new Promise((resolve) => setTimeout(resolve, 1_500));
  screenshot("island-signed-in.png");
  expect(await running.end("SIGINT")).toBe(0);
  expect(running.output).not.toMatch(/Failed to setup app/);
  running = null;
});
