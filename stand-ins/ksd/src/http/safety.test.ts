import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { ApiError } from "../../../../web/src/api";
import { WEB_ORIGIN, devPerson, slackConnect, startStandIn } from "../test/harness";
import type { Person, StandIn } from "../test/harness";
import { MAX_BODY_BYTES } from "./router";

let s: StandIn;
let ada: Person;
beforeEach(async () => {
  s = await startStandIn();
  ada = await devPerson(s.ksd, "ada", { displayName: "Ada Lovelace" });
});
afterEach(() => s.close());

const failure = (p: Promise<unknown>) =>
  p.then(
    () => Promise.reject(new Error("expected a failure")),
    (e: unknown) => e as ApiError,
  );

/** A raw request with Ada's session. */
function raw(path: string, init: RequestInit & { headers?: Record<string, string> } = {}): Promise<Response> {
  return fetch(s.ksd.url + path, { ...init, headers: { Authorization: `Bearer ${ada.signIn.session}`, ...init.headers } });
}

describe("request bodies", () => {
  it.each<[string, RequestInit, number, string]>([
    ["malformed JSON", { body: "{", headers: { "Content-Type": "application/json" } }, 400, "bad_json"],
    ["a body that isn't JSON", { body: "statusMessage=hi", headers: { "Content-Type": "text/plain" } }, 415, "bad_content_type"],
    ["an array", { body: "[]", headers: { "Content-Type": "application/json" } }, 400, "bad_request"],
    [
      "an unknown field",
      { body: '{"id":"someone-else"}', headers: { "Content-Type": "application/json" } },
      400,
      "unknown_field",
    ],
    ["a wrong type", { body: '{"away":"yes"}', headers: { "Content-Type": "application/json" } }, 400, "bad_request"],
    [
      "an 81-character status",
      { body: JSON.stringify({ statusMessage: "x".repeat(81) }), headers: { "Content-Type": "application/json" } },
      400,
      "bad_status",
    ],
    [
      "a status with a control character",
      { body: JSON.stringify({ statusMessage: "a\u0007b" }), headers: { "Content-Type": "application/json" } },
      400,
      "bad_status",
    ],
    [
      "an empty name",
      { body: JSON.stringify({ displayName: "   " }), headers: { "Content-Type": "application/json" } },
      400,
      "bad_display_name",
    ],
    [
      "a 41-character name",
      { body: JSON.stringify({ displayName: "n".repeat(41) }), headers: { "Content-Type": "application/json" } },
      400,
      "bad_display_name",
    ],
    [
      "two emoji",
      { body: JSON.stringify({ statusEmoji: "🔥🔥" }), headers: { "Content-Type": "application/json" } },
      400,
      "bad_status_emoji",
    ],
    [
      "a letter for an emoji",
      { body: JSON.stringify({ statusEmoji: "a" }), headers: { "Content-Type": "application/json" } },
      400,
      "bad_status_emoji",
    ],
  ])("refuses %s with a code and changes nothing", async (_name, init, status, code) => {
    const res = await raw("/v1/me", { method: "PATCH", ...(init as object) });
    expect(res.status).toBe(status);
    expect(((await res.json()) as { error: string }).error).toBe(code);
    expect(await ada.api.me()).toMatchObject({ id: ada.id, displayName: "Ada Lovelace", statusMessage: "", away: false });
  });

  it("takes a good patch, including a flag and a multi-codepoint emoji", async () => {
    const me = await ada.api.updateMe({ statusMessage: "shipping", statusEmoji: "👩🏽‍💻", quiet: true });
    expect(me).toMatchObject({ statusMessage: "shipping", statusEmoji: "👩🏽‍💻", quiet: true });
    expect((await ada.api.updateMe({ statusEmoji: "" })).statusEmoji).toBe("");
  });

  it("refuses an oversized body without reading it all", async () => {
    const res = await raw("/v1/reports", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ userId: ada.id, reason: "x".repeat(MAX_BODY_BYTES) }),
    });
    expect(res.status).toBe(413);
    expect(((await res.json()) as { error: string }).error).toBe("too_large");
  });

  it("refuses a body on a call that takes none", async () => {
    const res = await raw("/v1/live/ticket", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: '{"userId":"x"}',
    });
    expect(res.status).toBe(400);
  });

  it("answers unknown paths and methods with codes", async () => {
    expect((await raw("/v1/nothing-here")).status).toBe(404);
    expect((await raw("/v1/me", { method: "PUT" })).status).toBe(405);
    expect((await raw("/v1/friends/%E0%A4%A")).status).toBe(404);
  });
});

describe("CORS", () => {
  it("answers the configured web origins and no others", async () => {
    const ok = await raw("/v1/me", { headers: { Origin: WEB_ORIGIN } });
    expect(ok.headers.get("access-control-allow-origin")).toBe(WEB_ORIGIN);
    expect(ok.headers.get("vary")).toBe("Origin");
    const other = await raw("/v1/me", { headers: { Origin: "https://evil.example" } });
    expect(other.headers.get("access-control-allow-origin")).toBeNull();
    const preflight = await fetch(`${s.ksd.url}/v1/me`, {
      method: "OPTIONS",
      headers: {
        Origin: WEB_ORIGIN,
        "Access-Control-Request-Method": "PATCH",
        "Access-Control-Request-Headers": "authorization,content-type",
      },
    });
    expect(preflight.status).toBe(204);
    expect(preflight.headers.get("access-control-allow-methods")).toContain("PATCH");
    expect(preflight.headers.get("access-control-allow-headers")).toMatch(/authorization/i);
  });
});

describe("other people's data", () => {
  it("a request acts only on the signed-in person's own requests", async () => {
    const bob = await devPerson(s.ksd, "bob", { displayName: "Bob Kahn" });
    const cy = await devPerson(s.ksd, "cy", { displayName: "Cy Young" });
    await slackConnect(cy.api);
    await cy.api.slackAdd([bob.id]);
    expect((await failure(ada.api.acceptRequest(cy.id))).code).toBe("no_request");
    await ada.api.declineRequest(cy.id);
    expect(await bob.api.requests()).toEqual([{ id: cy.id, displayName: "Cy Young" }]);
  });

  it("the export holds the person's data and no secret", async () => {
    const text = new TextDecoder().decode(await ada.api.exportData());
    const data = JSON.parse(text) as { account: { id: string; displayName: string } };
    expect(data.account).toMatchObject({ id: ada.id, displayName: "Ada Lovelace" });
    expect(text).not.toContain(ada.signIn.session);
    expect(text).not.toContain(ada.signIn.session.split(".")[1]);
    expect(text).not.toContain(ada.signIn.matrix.accessToken);
  });
});
