// The command line: flags read into options, usage for mistakes, and one clear line for a start that fails.
import { spawn } from "node:child_process";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { UsageError, parseFlags } from "./cli";
import { startHomeserver } from "./server";

/** Runs the start command until it exits or prints `until`; resolves with its output and exit code. */
function run(args: string[], env: NodeJS.ProcessEnv, until?: RegExp): Promise<{ code: number | null; out: string; err: string }> {
  const cli = fileURLToPath(import.meta.resolve("tsx/cli"));
  const child = spawn(process.execPath, [cli, "src/main.ts", ...args], {
    cwd: fileURLToPath(new URL("..", import.meta.url)),
    env: { ...process.env, HOMESERVER_REGISTRATION_TOKEN: "", ...env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let out = "";
  let err = "";
  child.stdout!.on("data", (chunk: Buffer) => (out += chunk.toString()));
  child.stderr!.on("data", (chunk: Buffer) => {
    err += chunk.toString();
    if (until?.test(err)) child.kill("SIGTERM");
  });
  const timer = setTimeout(() => child.kill("SIGKILL"), 45_000);
  return new Promise((resolve) =>
    child.on("exit", (code) => {
      clearTimeout(timer);
      resolve({ code, out, err });
    }),
  );
}

describe("parseFlags", () => {
  it("reads the flags and the token from the environment", () => {
    expect(
      parseFlags(["--port", "8008", "--server-name", "example.org", "--admin"], { HOMESERVER_REGISTRATION_TOKEN: "t" }),
    ).toEqual({
      port: 8008,
      serverName: "example.org",
      registrationToken: "t",
      admin: true,
    });
    expect(parseFlags(["--registration-token", "flag"], { HOMESERVER_REGISTRATION_TOKEN: "env" })?.registrationToken).toBe(
      "flag",
    );
    expect(parseFlags([], { HOMESERVER_REGISTRATION_TOKEN: "" })?.registrationToken).toBeUndefined();
    expect(parseFlags(["--help"], {})).toBeUndefined();
  });

  it.each([
    [["--port", "eighty"], /--port/],
    [["--port", "70000"], /--port/],
    [["--port"], /--port/],
    [["--bogus"], /bogus/],
    [["stray"], /stray|positional/i],
  ])("refuses %j", (argv, message) => {
    expect(() => parseFlags(argv, {})).toThrow(UsageError);
    expect(() => parseFlags(argv, {})).toThrow(message);
  });
});

describe("the start command", () => {
  it("prints usage for --help and for a bad flag, with no stack trace", async () => {
    const help = await run(["--help"], {});
    expect(help).toMatchObject({ code: 0, out: expect.stringMatching(/^usage: /) });
    const bad = await run(["--port"], {});
    expect(bad.code).toBe(2);
    expect(bad.err).toMatch(/^homeserver: .*--port.*\nusage: /);
    expect(bad.err).not.toMatch(/\n\s+at /);
  });

  it("says in one line why it can't start on a port in use", async () => {
    const taken = await startHomeserver();
    try {
      const result = await run(["--port", String(taken.port)], {});
      expect(result.code).toBe(1);
      expect(result.err.trim()).toMatch(/^homeserver: can't start: .*EADDRINUSE[^\n]*$/);
    } finally {
      await taken.close();
    }
  });

  it("says so when registration is closed for want of a token", async () => {
    const result = await run(["--port", "0"], {}, /registration is closed/);
    expect(result.err).toMatch(/listening on http:\/\/127\.0\.0\.1:\d+ \(in memory\)\nhomeserver: registration is closed/);
    expect(result.code).toBe(0);
  });
});
