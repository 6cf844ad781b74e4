// The desktop program's figures, in a desktop of its own (x_session.sh): start to page loaded over 5 starts; the whole
// process's memory (the program and its web processes, proportional set size) once the page has settled, signed in
// through the development sign-in against both stand-ins (on free ports), beside the embedded page signed out and a
// trivial page in the same host, one after the other in each of 3 runs, with the breakdown by process and by kind of
// memory; and click to paint in the window, 20 clicks measured from outside on the X display (the first click apart,
// since it also unlocks the page's sounds). Usage: node desktop_host.mjs PROGRAM TRIVIAL_PROGRAM CLICK_TO_PAINT
import { execFileSync, spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdtempSync, readFileSync, readdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const starts = 5;
const memoryRuns = 3;
const root = fileURLToPath(new URL("..", import.meta.url));
const tsx = `${root}/node_modules/tsx/dist/cli.mjs`;

const children = (pid) => {
  const found = [];
  for (const task of readdirSync(`/proc/${pid}/task`)) {
    const text = readFileSync(`/proc/${pid}/task/${task}/children`, "utf8").trim();
    for (const child of text ? text.split(/\s+/) : []) found.push(Number(child), ...children(child));
  }
  return found;
};
// Proportional set size in MiB by process name and by kind (anonymous, file-backed, shared memory), and each
// process's anonymous memory: its own, which other programs sharing the libraries' pages do not move.
const memoryOf = (pid) => {
  const byProcess = {};
  const anonymousByProcess = {};
  const byKind = { anon: 0, file: 0, shmem: 0 };
  for (const each of [pid, ...children(pid)]) {
    const rollup = readFileSync(`/proc/${each}/smaps_rollup`, "utf8");
    const field = (name) => Number(rollup.match(new RegExp(`^${name}:\\s+(\\d+)`, "m"))?.[1] ?? 0) / 1024;
    const name = readFileSync(`/proc/${each}/comm`, "utf8").trim();
    byProcess[name] = +((byProcess[name] ?? 0) + field("Pss")).toFixed(1);
    anonymousByProcess[name] = +((anonymousByProcess[name] ?? 0) + field("Anonymous")).toFixed(1);
    byKind.anon += field("Pss_Anon");
    byKind.file += field("Pss_File");
    byKind.shmem += field("Pss_Shmem");
  }
  const total = +Object.values(byProcess)
    .reduce((a, b) => a + b, 0)
    .toFixed(1);
  for (const kind of Object.keys(byKind)) byKind[kind] = +byKind[kind].toFixed(1);
  const anonymous = +Object.values(anonymousByProcess)
    .reduce((a, b) => a + b, 0)
    .toFixed(1);
  return { total, byProcess, byKind, anonymous, anonymousByProcess };
};
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Starts a process and resolves once its standard error has said each text in turn, with the milliseconds from
// its start to each.
const startUntil = (command, args, env, texts) =>
  new Promise((resolve, reject) => {
    const began = process.hrtime.bigint();
    const child = spawn(command, args, { cwd: root, env: { ...process.env, ...env }, stdio: ["ignore", "ignore", "pipe"] });
    const ms = [];
    let output = "";
    child.stderr.on("data", (chunk) => {
      output += chunk;
      while (ms.length < texts.length && output.includes(texts[ms.length])) {
        ms.push(Number(process.hrtime.bigint() - began) / 1e6);
        output = output.slice(output.indexOf(texts[ms.length - 1]));
      }
      if (ms.length === texts.length) {
        child.stderr.removeAllListeners("data");
        child.stderr.resume();
        child.removeAllListeners("exit");
        resolve({ child, ms, output });
      }
    });
    child.on("exit", (code) => reject(new Error(`${command} ended (${code}) before "${texts[ms.length]}"\n${output}`)));
  });

const stop = (child) => new Promise((resolve) => (child.kill("SIGTERM"), child.on("exit", resolve)));

// The stand-ins, sharing a registration token made for this run.
const token = randomBytes(16).toString("hex");
const standIn = async (name, args) => {
  const started = await startUntil(process.execPath, [tsx, `stand-ins/${name}/src/main.ts`, "--port", "0", ...args], {}, [
    "listening on ",
  ]);
  return { child: started.child, url: started.output.match(/listening on (http:\/\/[^\s]+)/)[1] };
};
const homeserver = await standIn("homeserver", ["--registration-token", token]);
const server = await standIn("ksd", [
  "--registration-token",
  token,
  "--homeserver",
  homeserver.url,
  "--dev",
  "--origin",
  "app://localhost",
]);

const [program, trivial, clickToPaint] = process.argv.slice(2);
const signedIn = { KS_SERVER_URL: server.url, KS_DESKTOP_DEV_HANDLE: "bench" };
// Signed in: the page shows your own row in the buddy list.
const signedInReady = "[ui] text: Ambrel You ";
const figures = { start: {}, memory: {}, clickToPaint: {} };

// Starts the program with KS_DEBUG until it says `ready` (else until its page loaded), runs `measure`, and stops it.
const withProgram = async (command, env, ready, measure) => {
  const texts = ["ambrel-desktop: page loaded", ...(ready ? [ready] : [])];
  const { child, ms } = await startUntil(command, [], { ...env, KS_DEBUG: "1" }, texts);
  try {
    return await measure(child, ms);
  } finally {
    await stop(child);
  }
};
const settle = (ms) => new Promise((r) => setTimeout(r, ms));

// The window's point to click, in root coordinates: from the window's top left, inside its frame.
const windowOrigin = () => {
  const id = execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^Ambrel$"], { encoding: "utf8" })
    .trim()
    .split("\n")[0];
  const info = execFileSync("xwininfo", ["-id", id], { encoding: "utf8" });
  const field = (name) => Number(info.match(new RegExp(`${name}:\\s+(-?\\d+)`))[1]);
  return { x: field("Absolute upper-left X"), y: field("Absolute upper-left Y") };
};
const clicks = (dx, dy, count) => {
  const { x, y } = windowOrigin();
  return JSON.parse(execFileSync(clickToPaint, [String(x + dx), String(y + dy), String(count)], { encoding: "utf8" }));
};

try {
  for (const [name, command, env, ready] of [
    ["signed in", program, signedIn, signedInReady],
    ["trivial page", trivial, {}, null],
  ]) {
    const times = [];
    for (let run = 0; run < starts; run++) times.push(await withProgram(command, env, ready, async (_, ms) => ms[0]));
    figures.start[name] = { median_ms: Math.round(median(times)), times_ms: times.map(Math.round) };
  }

  const runs = { "signed in": [], "signed out": [], "trivial page": [] };
  for (let run = 0; run < memoryRuns; run++) {
    for (const [name, command, env, ready] of [
      ["signed in", program, signedIn, signedInReady],
      ["signed out", program, { XDG_DATA_HOME: mkdtempSync(join(tmpdir(), "ambrel-bench-")) }, "[ui] text: "],
      ["trivial page", trivial, {}, null],
    ]) {
      runs[name].push(await withProgram(command, env, ready, async (child) => (await settle(5000), memoryOf(child.pid))));
    }
  }
  for (const [name, measured] of Object.entries(runs)) {
    const middle = measured.find((m) => m.total === median(measured.map((each) => each.total)));
    figures.memory[name] = { median_mib: middle.total, totals_mib: measured.map((m) => m.total), breakdown: middle };
  }
  const ratios = runs["signed in"].map((m, i) => m.total / runs["trivial page"][i].total);
  figures.memory.ratio = { median: +median(ratios).toFixed(2), runs: ratios.map((r) => +r.toFixed(2)) };
  const anonymousRatios = runs["signed in"].map((m, i) => m.anonymous / runs["trivial page"][i].anonymous);
  figures.memory.anonymousRatio = {
    median: +median(anonymousRatios).toFixed(2),
    runs: anonymousRatios.map((r) => +r.toFixed(2)),
  };

  // The sound button in the side list's header toggles on each click; the trivial page's button likewise.
  for (const [name, command, env, ready, dx, dy] of [
    ["signed in (sound button)", program, signedIn, signedInReady, 186, 28],
    ["trivial page (button)", trivial, {}, null, 128, 100],
  ]) {
    const ms = await withProgram(command, env, ready, async () => (await settle(3000), clicks(dx, dy, 21)));
    figures.clickToPaint[name] = { first_ms: ms[0], median_ms: median(ms.slice(1)), clicks_ms: ms.slice(1) };
  }
} finally {
  await Promise.all([stop(server.child), stop(homeserver.child)]);
}
console.log(JSON.stringify(figures, null, 2));
