// End-to-end tests of the Linux host: the program over its test page in a desktop of its own (x_session.sh).
// Each step drives the program from outside (launches with app links, keys through the window manager,
// clicks on the tray) and waits for the lines it writes or the windows it shows.
import { spawn, execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, readdirSync, statSync, writeFileSync, existsSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import assert from "node:assert/strict";
import { runSteps, step, waitFor, WAIT_MS } from "./steps.mjs";

const [program, shots, frameGrab] = process.argv.slice(2);
const env = { ...process.env };
let output = "";

const wait = (what, test) => waitFor(what, test, { seen: () => output });
// A line that holds the text, written at or after the offset `from` into the output (what a step leaves behind is
// not taken for what the next one waits for).
const line = (text, from = 0) => wait(`"${text}"`, () => output.includes(text, from));
// A tool of the desktop; one that hangs fails by name instead of blocking the run.
const x = (tool, ...args) => execFileSync(tool, args, { env, encoding: "utf8", timeout: 30_000 });
const link = (command, args) =>
  `kestrune://do/${command}` + (args === undefined ? "" : `?${encodeURIComponent(JSON.stringify(args))}`);
// A later launch: hands its arguments to the running program and ends at once with 0.
const launch = (...args) => {
  const started = Date.now();
  const status = spawn(program, args, { env, stdio: "ignore", timeout: WAIT_MS });
  return new Promise((resolve) => status.on("exit", (code) => resolve({ code, ms: Date.now() - started })));
};
// The windows xdotool finds; none is not a failure.
const search = (...args) => {
  try {
    return x("xdotool", "search", ...args).trim().split("\n").filter(Boolean);
  } catch (error) {
    if (error.status === 1) return [];
    throw error;
  }
};
// The program's window (the tray icon's window has the same name, and is far smaller).
const windowNamed = (name) => search("--onlyvisible", "--name", `^${name}$`).filter((id) => geometry(id).width > 32);
const geometry = (id) => {
  const info = x("xwininfo", "-id", id);
  const field = (name) => Number(info.match(new RegExp(`${name}:\\s+(-?\\d+)`))[1]);
  return { x: field("Absolute upper-left X"), y: field("Absolute upper-left Y"), width: field("Width"), height: field("Height") };
};
const mapped = (id) => x("xwininfo", "-id", id).includes("IsViewable");
// The island's page of this size in the program's window, which keeps the largest island's extent (720 x 900, cut to
// the screen) in the island's form: at the window's top centre.
const islandIn = (window, size) => ({ x: window.x + Math.round((window.width - size.width) / 2), y: window.y, ...size });
// The live processes WebKit runs the program's page in: its children of that name (as /proc/<pid>/stat cuts it), not
// one that has ended and is not yet reaped.
const webProcesses = (parent) => readdirSync("/proc").filter((pid) => /^\d+$/.test(pid)).filter((pid) => {
  let stat;
  try {
    stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  } catch {
    return false; // ended meanwhile
  }
  const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
  const [state, ppid] = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return Number(ppid) === parent && state !== "Z" && name === "WebKitWebProces";
}).map(Number);
// Closes the window as through its close button, and waits until it is hidden and the page has heard so: the page
// hears it after the window has gone, and its event would otherwise land in the next step.
const closeWindow = async (window) => {
  const from = output.length;
  x("xdotool", "windowactivate", "--sync", window);
  x("xdotool", "key", "--clearmodifiers", "alt+F4");
  await line("ambrel-desktop: window closed", from);
  await wait("the window to hide", () => !mapped(window));
  await line("[ui] event kestrune://visibility false", from);
};

// The default browser of this desktop: a handler that writes each address it is given to a file.
const opened = join(env.HOME, "opened.txt");
const apps = join(env.XDG_DATA_HOME, "applications");
mkdirSync(apps, { recursive: true });
writeFileSync(join(apps, "recorder.desktop"),
  `[Desktop Entry]\nType=Application\nName=Recorder\nExec=sh -c 'printf "%%s\\\\n" "$1" >> ${opened}' recorder %u\n` +
  "MimeType=x-scheme-handler/https;x-scheme-handler/http;\n");
writeFileSync(join(env.XDG_CONFIG_HOME, "mimeapps.list"),
  "[Default Applications]\nx-scheme-handler/https=recorder.desktop\nx-scheme-handler/http=recorder.desktop\n");

const started = Date.now();
const first = spawn(program, [], { env: { ...env, KS_DEBUG: "1" }, stdio: ["ignore", "ignore", "pipe"] });
first.stderr.on("data", (chunk) => (output += chunk));
let exited = null;
first.on("exit", (code) => (exited = code));


step("start-up lines: the tray window opens and the page loads as a secure context", async () => {
  await line("ambrel-desktop: window ready (tray)");
  await line("ambrel-desktop: window open");
  await line("[ui] page ready app://localhost/index.html secure=true crypto=true wasm=true");
  await line("[ui] style tray");
  console.log(`  start to page loaded: ${Date.now() - started} ms`);
  const [window] = await wait("the window", () => windowNamed("Ambrel")[0] && windowNamed("Ambrel"));
  assert.ok(mapped(window));
  x("import", "-window", "root", join(shots, "messenger.png"));
});

step("the window's icon is the program's logo", () => {
  const [window] = windowNamed("Ambrel");
  const icon = x("xprop", "-id", window, "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON");
  const [width, height, ...argb] = icon.split("=")[1].split(",").map(Number);
  assert.deepEqual([width, height], [32, 32]);
  const logo = execFileSync("convert", [new URL("../../src/tray/logo.png", import.meta.url).pathname, "-depth", "8", "rgba:-"]);
  const expected = Array.from({ length: 32 * 32 }, (_, i) =>
    ((logo[4 * i + 3] << 24) | (logo[4 * i] << 16) | (logo[4 * i + 1] << 8) | logo[4 * i + 2]) >>> 0);
  assert.deepEqual(argb.slice(0, 32 * 32), expected);
});

step("a second launch ends at once and the first instance takes its app link", async () => {
  const later = await launch(link("log", { msg: "from a second launch" }));
  assert.equal(later.code, 0, `the second launch ended with ${later.code} after ${later.ms} ms`);
  await line("[ui] from a second launch");
  await line("did log null");
  assert.equal(exited, null);
});

step("the link scheme is registered with the desktop", async () => {
  const entry = readFileSync(join(env.XDG_DATA_HOME, "applications", "ai.kestrune.desktop-kestrune.desktop"), "utf8");
  assert.match(entry, /MimeType=x-scheme-handler\/kestrune;/);
  const defaults = readFileSync(join(env.XDG_CONFIG_HOME, "mimeapps.list"), "utf8");
  assert.match(defaults, /x-scheme-handler\/kestrune=ai\.kestrune\.desktop-kestrune\.desktop/);
});

step("open_external hands web addresses to the default browser and refuses others", async () => {
  await launch(link("open_external", { url: "https://example.org/a?b=c d" }));
  await line("did open_external null");
  await wait("the browser's record", () => existsSync(opened) && readFileSync(opened, "utf8").includes("https://example.org/a"));
  await launch(link("open_external", { url: "file:///etc/passwd" }));
  await line("failed open_external");
  assert.ok(!readFileSync(opened, "utf8").includes("passwd"));
});

step("a command the page may not call is refused", async () => {
  await launch(link("plugin:updater|check"));
  await line("failed plugin:updater|check");
});

step("the close request hides the window and the program goes on", async () => {
  await closeWindow(windowNamed("Ambrel")[0]);
  assert.equal(exited, null);
});

step("a second launch's link reaches the page before the window it opens", async () => {
  assert.deepEqual(windowNamed("Ambrel"), [], "the window is closed");
  // The scheme in capitals: the link is queued, and the launch also opens the program, whose prefix test is exact.
  const from = output.length;
  await launch(link("log", { msg: "a link in capitals" }).replace("kestrune:", "KESTRUNE:"));
  await line("[ui] a link in capitals", from);
  await line("[ui] event kestrune://visibility true", from);
  const events = output.slice(from).split("\n").filter((l) => l.startsWith("[ui] event "));
  assert.deepEqual(events.slice(0, 2), ["[ui] event kestrune://links null", "[ui] event kestrune://visibility true"]);
  const [shown] = await wait("the window", () => windowNamed("Ambrel")[0] && windowNamed("Ambrel"));
  await closeWindow(shown);
});

step("a left click on the tray opens the window again", async () => {
  const icon = await wait("the tray icon to be docked", () => search("--class", "ambrel")
    .map((id) => ({ id, g: geometry(id) })).find(({ id, g }) => mapped(id) && g.width <= 32 && g.height <= 32));
  const from = output.length;
  x("xdotool", "mousemove", String(icon.g.x + icon.g.width / 2), String(icon.g.y + icon.g.height / 2), "click", "1");
  await line("ambrel-desktop: window open", from);
});

step("the style switch turns the window into the island, with the size the page asks for", async () => {
  await launch(link("set_style", { style: "notch" }));
  await line("ambrel-desktop: messenger style notch");
  await line("[ui] style event notch");
  await launch(link("set_island_size", { width: 320, height: 48 }));
  await line("did set_island_size null");
  await line("ambrel-desktop: island shown");
  const [window] = await wait("the island", () => windowNamed("Ambrel")[0] && windowNamed("Ambrel"));
  let last;
  const program = await waitFor("the island's window, 720 x 800 (the largest island cut to the screen)", () => {
    last = geometry(window);
    return last.width === 720 && last.height === 800 && last;
  }, { seen: () => JSON.stringify(last) });
  const island = islandIn(program, { width: 320, height: 48 });
  // Centred at the top of the primary monitor.
  assert.ok(Math.abs(program.x + program.width / 2 - 640) <= 1, JSON.stringify(program));
  assert.equal(program.y, 0, JSON.stringify(program));
  // The page draws nothing in the island's corner, and the window nothing around the page: the desktop behind
  // shows through, once the compositor shows the window.
  const shot = join(shots, "island.png");
  const pixel = (px, py) => x("convert", shot, "-format", `%[pixel:p{${px},${py}}]`, "info:").trim();
  let seen;
  await waitFor("the island's corner and the window around it to show the desktop, and its middle the page", () => {
    x("import", "-window", "root", shot);
    seen = {
      corner: pixel(island.x + 1, island.y + 1),
      around: pixel(island.x + island.width + 40, island.y + island.height + 40),
      desktop: pixel(program.x + program.width + 40, island.y + island.height + 40),
      middle: pixel(island.x + 160, island.y + 24),
    };
    return seen.corner === seen.desktop && seen.around === seen.desktop && seen.middle !== seen.corner;
  }, { seen: () => JSON.stringify(seen) });
});

// Grabs the region frame after frame (a frame kept only when it differs from the one before) from once the first
// is in, until the function it gives is called; that gives the frames, each as R, G, B bytes.
const grabFrames = async (region) => {
  const file = join(shots, "frames.rgb");
  const size = 4 + region.width * region.height * 3;
  const args = [region.x, region.y, region.width, region.height, WAIT_MS, file].map(String);
  const grabber = spawn(frameGrab, args, { stdio: "ignore" });
  const ended = new Promise((resolve) => grabber.on("exit", resolve));
  await wait("the first grabbed frame", () => existsSync(file) && statSync(file).size >= size);
  return async () => {
    grabber.kill("SIGTERM");
    await ended;
    const data = readFileSync(file);
    return Array.from({ length: Math.floor(data.length / size) }, (_, i) => data.subarray(i * size + 4, (i + 1) * size));
  };
};

// A web process that dies (as WebKit's does at times under load) leaves a dead page: the program loads the page again,
// in a new process that takes the shell's links and commands; one that dies again soon after is loaded again too.
// Meanwhile the island goes on showing its last picture of the page, never a blank window.
step("a page whose web process dies is loaded again, answers, and is never blank meanwhile", async () => {
  const island = islandIn(geometry(windowNamed("Ambrel")[0]), { width: 320, height: 48 });
  const at = ((island.height >> 1) * island.width + (island.width >> 1)) * 3;
  const middle = (frame) => frame.subarray(at, at + 3).join();
  for (const round of [1, 2]) {
    const [dead] = webProcesses(first.pid);
    assert.ok(dead, `round ${round}: the program's web process`);
    const stopGrabbing = await grabFrames(island);
    const from = output.length;
    process.kill(dead, "SIGKILL");
    await line("ambrel-desktop: the page's web process crashed, loading the page again", from);
    await line("[ui] page ready app://localhost/index.html", from);
    await launch(link("log", { msg: `after the web process died, round ${round}` }));
    await line(`[ui] after the web process died, round ${round}`, from);
    await line("did log null", from);
    const frames = await stopGrabbing();
    console.log(`  round ${round}: ${output.slice(from).match(/^ambrel-desktop: the page's web process .*$/m)[0]}; ` +
      `${frames.length} different frame(s) grabbed`);
    const blank = frames.findIndex((frame) => middle(frame) !== middle(frames[0]));
    if (blank >= 0) {
      const picture = ["-size", `${island.width}x${island.height}`, "-depth", "8", "rgb:-", join(shots, "island-blank.png")];
      execFileSync("convert", picture, { input: frames[blank], timeout: 30_000 });
    }
    assert.equal(blank, -1, `round ${round}: frame ${blank} of ${frames.length} lost the page's picture (island-blank.png)`);
  }
  assert.equal(exited, null);
  // The new page draws: the colour it is given shows in the island's middle.
  await launch("kestrune://paint?rgb(40,120,220)");
  const shot = join(shots, "island-reloaded.png");
  let seen;
  await waitFor("the island's middle to show the page's new colour", () => {
    x("import", "-window", "root", shot);
    const pixel = x("convert", shot, "-format", `%[pixel:p{${island.x + (island.width >> 1)},${island.y + (island.height >> 1)}}]`, "info:");
    seen = pixel.trim();
    return seen === "srgb(40,120,220)";
  }, { seen: () => seen });
});

// The same page served from elsewhere and named by KS_DESKTOP_URL: commands and events alike, by one origin rule.
step("a page of one's own through KS_DESKTOP_URL hears the shell's events", async () => {
  first.kill("SIGTERM");
  await wait("the first program to end", () => exited !== null);
  const pageDir = new URL("./page/", import.meta.url);
  const server = createServer((req, res) => {
    const path = req.url === "/" ? "/index.html" : req.url.split("?")[0];
    try {
      const body = readFileSync(new URL("." + path, pageDir));
      res.writeHead(200, { "Content-Type": path.endsWith(".js") ? "text/javascript" : "text/html" }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const url = `http://127.0.0.1:${server.address().port}/index.html`;
  output = "";
  const own = spawn(program, [], { env: { ...env, KS_DEBUG: "1", KS_DESKTOP_URL: url }, stdio: ["ignore", "ignore", "pipe"] });
  own.stderr.on("data", (chunk) => (output += chunk));
  try {
    await line(`[ui] page ready ${url}`);
    await launch(link("log", { msg: "a link to a page of its own" }));
    await line("[ui] event kestrune://links null");
    await line("[ui] a link to a page of its own");
    // The page asked for every event before the link came: a refusal would have come back by now.
    assert.doesNotMatch(output, /\[ui\] no kestrune:/);
  } finally {
    own.kill("SIGTERM");
    server.close();
  }
});

// With no display the application cannot be built: the program says so as every failure to build it, and ends.
step("without a display the program ends with 101 and says that it could not run", async () => {
  const { DISPLAY, WAYLAND_DISPLAY, ...displayless } = env;
  const runtime = join(env.HOME, "no-display-runtime");
  mkdirSync(runtime, { recursive: true, mode: 0o700 });
  const child = spawn(program, [], { env: { ...displayless, XDG_RUNTIME_DIR: runtime }, stdio: ["ignore", "ignore", "pipe"] });
  let said = "";
  child.stderr.on("data", (chunk) => (said += chunk));
  const code = await new Promise((resolve) => child.on("exit", resolve));
  assert.equal(code, 101, said);
  assert.match(said, /^error while running Ambrel: no display: /m);
  assert.doesNotMatch(said, /Failed to setup app/);
});

const failed = !(await runSteps());
first.kill("SIGTERM");
if (failed) console.log(`--- output:\n${output}`);
process.exit(failed ? 1 : 0);
