import { describe, expect, it } from "vitest";
import { UsageError, parseFlags } from "./cli";
import { DEFAULT_WEB_ORIGINS } from "./options";

const token = ["--registration-token", "t"];

describe("parseFlags", () => {
  it("reads the documented start command", () => {
    const options = parseFlags(["--port", "8787", "--homeserver", "http://127.0.0.1:8008/", "--dev", ...token], {});
    expect(options).toMatchObject({
      port: 8787,
      homeserverUrl: "http://127.0.0.1:8008",
      registrationToken: "t",
      dev: true,
      slack: true,
      webOrigins: DEFAULT_WEB_ORIGINS,
      providers: ["apple", "google", "github", "slack"],
    });
  });

  it("takes the registration token from the environment", () => {
    expect(parseFlags([], { KSD_REGISTRATION_TOKEN: "from-env" })?.registrationToken).toBe("from-env");
  });

  it("adds origins, picks providers and turns Slack off", () => {
    const options = parseFlags(["--origin", "https://app.example", "--providers", "github,google", "--no-slack", ...token], {});
    expect(options?.webOrigins).toEqual(["https://app.example", ...DEFAULT_WEB_ORIGINS]);
    expect(options?.providers).toEqual(["github", "google"]);
    expect(options?.slack).toBe(false);
    expect(parseFlags(["--providers", "none", ...token], {})?.providers).toEqual([]);
    // An app's embedded pages have an origin of their own scheme.
    expect(parseFlags(["--origin", "ambrel://localhost", ...token], {})?.webOrigins?.[0]).toBe("ambrel://localhost");
  });

  it("takes a data folder, as an absolute path", () => {
    expect(parseFlags(["--data-dir", "some/where", ...token], {})?.dataDir).toMatch(/^\/.*\/some\/where$/);
    expect(parseFlags(token, {})?.dataDir).toBeUndefined();
  });

  it("gives nothing for --help", () => {
    expect(parseFlags(["--help"], {})).toBeUndefined();
  });

  it.each([
    [["--port", "eighty", ...token], /--port/],
    [["--port", "70000", ...token], /--port/],
    [["--port", "-1", ...token], /--port|argument/],
    [["--homeserver", "ftp://x", ...token], /--homeserver/],
    [["--homeserver", "not a url", ...token], /--homeserver/],
    [["--origin", "http://localhost:5173/app", ...token], /--origin/],
    [["--origin", "nope", ...token], /--origin/],
    [["--origin", "HTTP://LOCALHOST:5173", ...token], /--origin/],
    [["--origin", "http://user@localhost:5173", ...token], /--origin/],
    [["--providers", "github,myspace", ...token], /--providers/],
    [["--bogus", ...token], /bogus/],
    [["stray", ...token], /stray|positional/i],
    [[], /registration token/],
  ])("refuses %j", (argv, message) => {
    expect(() => parseFlags(argv, {})).toThrow(UsageError);
    expect(() => parseFlags(argv, {})).toThrow(message);
  });
});
