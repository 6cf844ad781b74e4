// The desktop program's figures, in a desktop of its own (x_session.sh): start to page loaded over 5 starts, and the
// whole process's memory (the program and its web processes, proportional set size) once the page has loaded and,
// for the program, signed in through the development sign-in against both stand-ins (on free ports), beside a
// trivial page in the same host. Usage: node desktop_host.mjs PROGRAM TRIVIAL_PROGRAM
import { spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { readFileSync, readdirSync } from "node:fs";
import { fileURLToPath } from "node:url";

const starts = 5;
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
const pssKib = (pid) => Number(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8").match(/^Pss:\s+(\d+)/m)[1]);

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

const [program, trivial] = process.argv.slice(2);
const runs = [
  // Signed in: the page shows your own row in the buddy list.
  { program, env: { KS_SERVER_URL: server.url, KS_DESKTOP_DEV_HANDLE: "bench" }, ready: "[ui] text: Ambrel You " },
  { program: trivial, env: {}, ready: null },
];
const figures = {};
try {
  for (const { program, env, ready } of runs) {
    const times = [];
    let pss = 0;
    for (let run = 0; run < starts; run++) {
      const texts = ["ambrel-desktop: page loaded", ...(ready ? [ready] : [])];
      const { child, ms } = await startUntil(program, [], { ...env, KS_DEBUG: "1" }, texts);
      times.push(ms[0]);
      if (run === starts - 1) {
        await new Promise((r) => setTimeout(r, 3000)); // the page settled
        pss = [child.pid, ...children(child.pid)].reduce((sum, pid) => sum + pssKib(pid), 0);
      }
      await stop(child);
    }
    times.sort((a, b) => a - b);
    figures[program] = { median_ms: Math.round(times[2]), times_ms: times.map(Math.round), pss_mib: +(pss / 1024).toFixed(1) };
  }
} finally {
  await Promise.all([stop(server.child), stop(homeserver.child)]);
}
console.log(JSON.stringify(figures, null, 2));
const [page, plain] = Object.values(figures);
console.log(`memory against the trivial page: ${(page.pss_mib / plain.pss_mib).toFixed(2)}x`);
