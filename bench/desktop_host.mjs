// The desktop host's figures, in a desktop of its own (x_session.sh): start to page loaded over 5 starts, and the
// whole process's memory (the program and its web processes, proportional set size) once the page has loaded.
// Usage: node desktop_host.mjs PROGRAM [PROGRAM ...]
import { spawn } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";

const starts = 5;

const children = (pid) => {
  const found = [];
  for (const task of readdirSync(`/proc/${pid}/task`)) {
    const text = readFileSync(`/proc/${pid}/task/${task}/children`, "utf8").trim();
    for (const child of text ? text.split(/\s+/) : []) found.push(Number(child), ...children(child));
  }
  return found;
};
const pssKib = (pid) => Number(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8").match(/^Pss:\s+(\d+)/m)[1]);

const start = (program) =>
  new Promise((resolve, reject) => {
    const began = process.hrtime.bigint();
    const child = spawn(program, [], { env: { ...process.env, KS_DEBUG: "1" }, stdio: ["ignore", "ignore", "pipe"] });
    let output = "";
    child.stderr.on("data", (chunk) => {
      output += chunk;
      if (output.includes("ambrel-desktop: page loaded")) {
        const ms = Number(process.hrtime.bigint() - began) / 1e6;
        output = "";
        child.stderr.removeAllListeners("data");
        child.stderr.resume();
        resolve({ child, ms });
      }
    });
    child.on("exit", (code) => reject(new Error(`${program} ended (${code}) before its page loaded`)));
  });

const stop = (child) => new Promise((resolve) => (child.kill("SIGTERM"), child.on("exit", resolve)));

const figures = {};
for (const program of process.argv.slice(2)) {
  const times = [];
  let pss = 0;
  for (let run = 0; run < starts; run++) {
    const { child, ms } = await start(program);
    times.push(ms);
    if (run === starts - 1) {
      await new Promise((r) => setTimeout(r, 3000));  // the page settled
      pss = [child.pid, ...children(child.pid)].reduce((sum, pid) => sum + pssKib(pid), 0);
    }
    child.removeAllListeners("exit");
    await stop(child);
  }
  times.sort((a, b) => a - b);
  figures[program] = { median_ms: Math.round(times[2]), times_ms: times.map(Math.round), pss_mib: +(pss / 1024).toFixed(1) };
}
console.log(JSON.stringify(figures, null, 2));
const [page, trivial] = Object.values(figures);
if (trivial) console.log(`memory against the trivial page: ${(page.pss_mib / trivial.pss_mib).toFixed(2)}x`);
