import { describe, expect, it } from "vitest";
import { contentSecurityPolicy } from "./contentSecurity";

const connectSources = (policy: string) =>
  policy
    .split("; ")
    .find((directive) => directive.startsWith("connect-src "))!
    .split(" ")
    .slice(1);

describe("the page's connect sources", () => {
  it.each([
    [
      "servers elsewhere: their exact origins, the live channel over wss",
      "https://api.example",
      "https://matrix.example:8448",
      ["'self'", "https://api.example", "wss://api.example", "https://matrix.example:8448"],
    ],
    [
      "servers on this machine: any port of the named loopback host",
      "http://127.0.0.1:8787",
      "http://127.0.0.1:8008",
      ["'self'", "http://127.0.0.1:*", "ws://127.0.0.1:*"],
    ],
    [
      "a loopback server beside a homeserver elsewhere",
      "http://localhost:8787",
      "https://matrix.example",
      ["'self'", "http://localhost:*", "ws://localhost:*", "https://matrix.example"],
    ],
  ])("%s", (_, server, homeserver, sources) => {
    expect(connectSources(contentSecurityPolicy(server, homeserver))).toEqual(sources);
  });
});
