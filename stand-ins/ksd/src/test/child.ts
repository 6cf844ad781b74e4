// A stand-in's start command as a child process, for tests that kill it as a crash would.
import { spawn, type ChildProcess } from "node:child_process";
import { fileURLToPath } from "node:url";

export interface ChildProcessServer {
  url: string;
  process: ChildProcess;
  /** Resolves with the exit code (or signal) once the process is gone. */
  exited: Promise<number | string | null>;
  /** Everything written to standard error so far. */
  stderr(): string;
}

/**
 * Starts `src/main.ts` of the stand-in in `packageDir` with the arguments and waits until it says it
 * listens (or fails after 20 s).
 */
export function startChild(packageDir: URL, args: string[], env: NodeJS.ProcessEnv = {}): Promise<ChildProcessServer> {
  // One process, tsx loaded into it: a signal sent to it reaches the server itself, not a launcher.
  const child = spawn(process.execPath, ["--import", "tsx", "src/main.ts", ...args], {
    cwd: fileURLToPath(packageDir),
    env: { ...process.env, ...env },
    stdio: ["ignore", "ignore", "pipe"],
  });
  let seen = "";
  const exited = new Promise<number | string | null>((resolve) => child.on("exit", (code, signal) => resolve(code ?? signal)));
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`no start within 20 s: ${seen}`));
    }, 20_000);
    child.stderr!.on("data", (chunk: Buffer) => {
      seen += chunk.toString();
      const match = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(seen);
      if (!match) return;
      clearTimeout(timer);
      resolve({ url: match[1]!, process: child, exited, stderr: () => seen });
    });
    void exited.then(() => {
      clearTimeout(timer);
      reject(new Error(`exited early: ${seen}`));
    });
  });
}
