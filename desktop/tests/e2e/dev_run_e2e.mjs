// The local run (scripts/run.sh) as a person meets it, in a desktop of its own (x_session.sh) and without a display
// or a session bus, so that it starts its own: a few lines and the address to open; invite links that lead to the web client it
// serves; the program's files in the run's profile, never in the session's own folders; and Ctrl+C, sent to the
// run's process group as a terminal sends it, stops the program first (it saves its window's place) and then
// everything else. Usage: node dev_run_e2e.mjs BUILD_DIR
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { createServer, connect } from "node:net";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import assert from "node:assert/strict";
import { runSteps, step, waitFor } from "./steps.mjs";

const root = fileURLToPath(new URL("../../..", import.meta.url));
const [build] = process.argv.slice(2);
const env = { ...process.env };
// No display, no session bus and no word on accessibility, as in a plain terminal: the run starts a display and a bus.
for (const name of ["DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "NO_AT_BRIDGE", "GTK_A11Y"]) delete env[name];
env.XDG_RUNTIME_DIR = join(env.HOME, "runtime-without-bus");
mkdirSync(env.XDG_RUNTIME_DIR, { mode: 0o700 });
const dataHome = env.XDG_DATA_HOME;
const configHome = env.XDG_CONFIG_HOME;

const freePort = () =>
  new Promise((resolve) => {
    const server = createServer().listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
const listening = (port) =>
  new Promise((resolve) => {
    const socket = connect(port, "127.0.0.1", () => (socket.destroy(), resolve(true)));
    socket.on("error", () => resolve(false));
  });
const [hsPort, serverPort, webPort] = [await freePort(), await freePort(), await freePort()];
// What a build of the program would do now (a dry run); the run's own web build must add nothing to it.
const pendingBuild = () =>
  execFileSync("cmake", ["--build", build, "--target", "ambrel-desktop", "--", "-n"], { encoding: "utf8" })
    .split("\n")
    .filter((l) => /build_web\.sh|Building the web client|Embedding|Linking/.test(l));
const pendingBefore = pendingBuild();
// The web client for browsers is built afresh by this run.
rmSync(join(root, "web", "dist", ".built-with"), { force: true });

let output = "";
const run = spawn("bash", ["scripts/run.sh", build, String(hsPort), String(serverPort), String(webPort)], {
  cwd: root,
  env,
  detached: true, // a process group of its own, as a terminal's foreground job
  stdio: ["ignore", "ignore", "pipe"],
});
run.stderr.on("data", (chunk) => (output += chunk));
let ended = null;
run.on("exit", (code, signal) => (ended = { code, signal }));

// The run builds the web client first: on a busy machine that takes minutes.
const wait = (what, test) => waitFor(what, test, { ms: 300_000, every: 100, seen: () => output });

/** The run's own lines, not the program's. */
const ownLines = () =>
  output.split("\n").filter((l) => l && !l.startsWith("ambrel-desktop: ") && !l.startsWith("[ui] "));

const readme = readFileSync(join(root, "README.md"), "utf8");
const profile = join(dataHome, "ambrel", "desktop");
const shellFiles = {
  autostart: join(profile, "config", "autostart", "ai.kestrune.desktop.desktop"),
  handler: join(profile, "data", "applications", "ai.kestrune.desktop-kestrune.desktop"),
  handlerDefault: join(profile, "config", "mimeapps.list"),
  place: join(profile, "data", "ai.kestrune.desktop", "window-place"),
};


step("the README's two commands are make run and make test, and it names the run's profile", () => {
  const section = readme.split("## The two commands")[1].split("\n## ")[0];
  const commands = section.split("```sh")[1].split("```")[0].trim().split("\n").map((l) => l.split(/\s+#/)[0].trim());
  assert.deepEqual(commands, ["make run", "make test"]);
  assert.match(section, /`\$XDG_DATA_HOME\/ambrel\/desktop`/);
  assert.match(readme, /`make probe` runs the tracker probe/);
});

step("the run starts with one line per piece and the address to open", async () => {
  await wait("the program's window", () => output.includes("ambrel-desktop: window open"));
  await wait("the web client", () => listening(webPort));
  // Each piece writes its line as it starts; the stand-ins' may come just after the server answers.
  await wait("a line from each piece", () => new Set(ownLines().map((l) => l.split(":")[0])).size >= 3);
  const own = ownLines();
  // The web client's build and the program start side by side: their lines come in either order.
  const byPiece = Object.fromEntries(own.map((l) => [l.split(":")[0], l]));
  assert.deepEqual(own.map((l) => l.split(":")[0]).sort(), ["run", "stand-ins", "web"], output);
  assert.ok(byPiece.web.includes(`open http://127.0.0.1:${webPort}/`), byPiece.web);
  assert.ok(byPiece.run.includes(profile), byPiece.run);
});

// The run's program: the ambrel-desktop process whose files are in this run's profile.
const programEnvironment = () => {
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0].endsWith("/ambrel-desktop")) continue;
      const vars = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
      if (vars.includes(`XDG_DATA_HOME=${join(profile, "data")}`)) return Object.fromEntries(vars.map((v) => v.split(/=(.*)/s)));
    } catch {
      // ended meanwhile, or not ours
    }
  }
  return null;
};

step("the program gets a session bus of its own, which answers", async () => {
  const vars = await wait("the run's program", programEnvironment);
  const address = vars.DBUS_SESSION_BUS_ADDRESS;
  assert.ok(address, "the program has no DBUS_SESSION_BUS_ADDRESS");
  const id = execFileSync("dbus-send", [`--bus=${address}`, "--print-reply", "--dest=org.freedesktop.DBus", "/", "org.freedesktop.DBus.GetId"], {
    encoding: "utf8",
  });
  assert.match(id, /string "[0-9a-f]{32}"/);
  assert.doesNotMatch(output, /Unable to get session D-Bus address|accessibility bus/);
});

step("the run's web build leaves the program's build with nothing to do", () => {
  assert.deepEqual(pendingBuild(), pendingBefore);
});

step("an invite link leads to the web client the run serves", async () => {
  const answer = await fetch(`http://127.0.0.1:${serverPort}/i/AbC123`, { redirect: "manual" });
  assert.equal(answer.status, 303);
  const location = answer.headers.get("location");
  assert.equal(location, `http://127.0.0.1:${webPort}/i/AbC123`);
  const page = await fetch(location);
  assert.equal(page.status, 200);
  assert.match(await page.text(), /<!doctype html>/i);
});

step("the program's files are in the profile, none in the session's own folders", async () => {
  await wait("the launch-at-login entry", () => existsSync(shellFiles.autostart));
  const holds = (file, pattern) => existsSync(file) && pattern.test(readFileSync(file, "utf8"));
  await wait("the link handler", () => holds(shellFiles.handler, /MimeType=x-scheme-handler\/kestrune;/));
  await wait("the link handler as the default", () => holds(shellFiles.handlerDefault, /x-scheme-handler\/kestrune=/));
  assert.ok(!existsSync(join(configHome, "autostart")));
  assert.ok(!existsSync(join(configHome, "mimeapps.list")));
  assert.ok(!existsSync(join(dataHome, "applications")));
  assert.ok(!existsSync(join(dataHome, "ai.kestrune.desktop")));
  assert.ok(!existsSync(join(env.HOME, ".config", "Kestrune")));
});

step("Ctrl+C stops the program first, which saves its window's place, then the rest, quietly", async () => {
  assert.ok(!existsSync(shellFiles.place));
  process.kill(-run.pid, "SIGINT");
  const { code, signal } = await wait("the run to end", () => ended);
  assert.equal(signal, null);
  assert.equal(code, 0);
  const place = JSON.parse(readFileSync(shellFiles.place, "utf8"));
  assert.ok(place.width >= 360, JSON.stringify(place));
  for (const port of [hsPort, serverPort, webPort]) assert.equal(await listening(port), false, `port ${port}`);
  assert.doesNotMatch(output, /Terminated|Built target|\(!\)|listening on|Failed/);
});

const failed = !(await runSteps());
if (failed) {
  try {
    process.kill(-run.pid, "SIGTERM");
  } catch {}
  console.log(`--- output:\n${output}`);
}
process.exit(failed ? 1 : 0);
