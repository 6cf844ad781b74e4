import { describe, expect, it, vi } from "vitest";
import { Api, ApiError, deviceName, FALLBACK_MESSAGE, OFFLINE_MESSAGE } from "./api";
import { fakeFetch, jsonResponse } from "./test/fakeFetch";
import type { Responder } from "./test/fakeFetch";

const BASE = "https://ksd.example";

function client(respond?: Responder, session: string | null = null) {
  const fake = fakeFetch(respond);
  const api = new Api(BASE, fake.fetch);
  api.session = session;
  return { api, requests: fake.requests };
}

async function failureOf(promise: Promise<unknown>): Promise<ApiError> {
  const error = await promise.then(
    () => null,
    (e: unknown) => e,
  );
  expect(error).toBeInstanceOf(ApiError);
  return error as ApiError;
}

describe("Api requests", () => {
  const name = deviceName();
  // [call, method, path, body sent or undefined]
  const cases: Array<[string, (api: Api) => Promise<unknown>, string, string, unknown]> = [
    ["startEmail", (a) => a.startEmail("a@b.c"), "POST", "/v1/auth/email/start", { email: "a@b.c" }],
    [
      "verifyEmail",
      (a) => a.verifyEmail({ email: "a@b.c", code: "123456", deviceId: "KSWEB1", invite: "abc123" }),
      "POST",
      "/v1/auth/email/verify",
      { email: "a@b.c", code: "123456", deviceId: "KSWEB1", invite: "abc123", deviceName: name },
    ],
    [
      "devLogin",
      (a) => a.devLogin({ handle: "ann", deviceId: "KSWEB1" }),
      "POST",
      "/v1/auth/dev",
      { handle: "ann", deviceId: "KSWEB1", deviceName: name },
    ],
    [
      "oauthExchange",
      (a) => a.oauthExchange({ token: "t", verifier: "v", deviceId: "KSWEB1" }),
      "POST",
      "/v1/auth/oauth/exchange",
      { token: "t", verifier: "v", deviceId: "KSWEB1", deviceName: name },
    ],
    ["providers", (a) => a.providers(), "GET", "/v1/auth/providers", undefined],
    ["matrixLogin", (a) => a.matrixLogin(), "POST", "/v1/auth/matrix", undefined],
    ["logout", (a) => a.logout(), "POST", "/v1/auth/logout", undefined],
    [
      "extensionSession",
      (a) => a.extensionSession("br-1", "Edge"),
      "POST",
      "/v1/auth/extension",
      { browserId: "br-1", browser: "Edge" },
    ],
    ["liveTicket", (a) => a.liveTicket(), "POST", "/v1/live/ticket", undefined],
    ["me", (a) => a.me(), "GET", "/v1/me", undefined],
    ["updateMe", (a) => a.updateMe({ away: true }), "PATCH", "/v1/me", { away: true }],
    ["deleteAccount", (a) => a.deleteAccount(), "DELETE", "/v1/me", undefined],
    ["leaderboard", (a) => a.leaderboard("week", "global"), "GET", "/v1/leaderboard?period=week&scope=global", undefined],
    ["unfriend", (a) => a.unfriend("@a/b c"), "DELETE", "/v1/friends/%40a%2Fb%20c", undefined],
    ["blocks", (a) => a.blocks(), "GET", "/v1/blocks", undefined],
    ["block", (a) => a.block("u/1"), "POST", "/v1/blocks/u%2F1", undefined],
    ["unblock", (a) => a.unblock("u/1"), "DELETE", "/v1/blocks/u%2F1", undefined],
    [
      "report",
      (a) => a.report({ userId: "u1", reason: "spam bot", category: "spam" }),
      "POST",
      "/v1/reports",
      { userId: "u1", reason: "spam bot", category: "spam" },
    ],
    ["requests", (a) => a.requests(), "GET", "/v1/friends/requests", undefined],
    ["acceptRequest", (a) => a.acceptRequest("u 1"), "POST", "/v1/friends/requests/u%201/accept", undefined],
    ["declineRequest", (a) => a.declineRequest("u 1"), "DELETE", "/v1/friends/requests/u%201", undefined],
    ["slackConnectFinish", (a) => a.slackConnectFinish("tok"), "POST", "/v1/slack/connect/finish", { token: "tok" }],
    ["slackConnection", (a) => a.slackConnection(), "GET", "/v1/slack/connection", undefined],
    ["slackDisconnect all", (a) => a.slackDisconnect(), "DELETE", "/v1/slack/connection", undefined],
    ["slackDisconnect one", (a) => a.slackDisconnect("T 1"), "DELETE", "/v1/slack/connection?team=T%201", undefined],
    ["slackPeople", (a) => a.slackPeople(), "GET", "/v1/slack/people", undefined],
    ["slackPeople refresh", (a) => a.slackPeople(true), "GET", "/v1/slack/people?refresh=1", undefined],
    ["slackAdd", (a) => a.slackAdd(["u1", "u2"]), "POST", "/v1/slack/add", { userIds: ["u1", "u2"] }],
    ["slackInvite", (a) => a.slackInvite(["S1"], "hi"), "POST", "/v1/slack/invite", { slackIds: ["S1"], text: "hi" }],
    ["slackInvite empty note", (a) => a.slackInvite(["S1"], ""), "POST", "/v1/slack/invite", { slackIds: ["S1"] }],
    ["nudgeSlack", (a) => a.nudgeSlack("S1"), "POST", "/v1/nudges/slack", { slackId: "S1" }],
    ["invitePreview", (a) => a.invitePreview("abc123"), "GET", "/v1/invites/abc123", undefined],
    ["pendingInvite", (a) => a.pendingInvite(), "GET", "/v1/invites/pending", undefined],
    ["acceptInvite", (a) => a.acceptInvite("abc123"), "POST", "/v1/invites/abc123/accept", undefined],
    ["askForKeys", (a) => a.askForKeys("PUB"), "POST", "/v1/keys/request", { pub: "PUB" }],
    ["ownKeyRequest", (a) => a.ownKeyRequest(), "GET", "/v1/keys/request", undefined],
    ["doneAskingForKeys", (a) => a.doneAskingForKeys(), "DELETE", "/v1/keys/request", undefined],
    ["keyRequests", (a) => a.keyRequests(), "GET", "/v1/keys/requests", undefined],
    [
      "sendKeys",
      (a) => a.sendKeys("r/1", { from: "F", sealed: "S" }),
      "POST",
      "/v1/keys/requests/r%2F1",
      { from: "F", sealed: "S" },
    ],
    ["declineKeys", (a) => a.declineKeys("r/1"), "DELETE", "/v1/keys/requests/r%2F1", undefined],
  ];

  it.each(cases)("%s", async (_name, call, method, path, body) => {
    const { api, requests } = client();
    await call(api);
    expect(requests).toHaveLength(1);
    const [sent] = requests;
    expect(sent.method).toBe(method);
    expect(sent.url).toBe(BASE + path);
    if (body === undefined) {
      expect(sent.body).toBeUndefined();
      expect(sent.headers).not.toHaveProperty("Content-Type");
    } else {
      expect(JSON.parse(sent.body!)).toEqual(body);
      expect(sent.headers["Content-Type"]).toBe("application/json");
    }
  });

  it("carries the session as a Bearer header only while one is set", async () => {
    const { api, requests } = client(undefined, "s3cret");
    await api.me();
    api.session = null;
    await api.me();
    expect(requests[0].headers["Authorization"]).toBe("Bearer s3cret");
    expect(requests[1].headers).not.toHaveProperty("Authorization");
  });

  it("asks Slack to come back to the page's origin, or to the app link", async () => {
    const { api, requests } = client(() => jsonResponse({ url: "https://slack.example/oauth" }));
    expect(await api.slackConnectStart("https://web.example:8443")).toEqual({
      url: "https://slack.example/oauth",
    });
    await api.slackConnectStart("https://web.example", true);
    expect(requests.map((r) => r.url)).toEqual([
      BASE + "/v1/slack/connect/start?client=web&origin=https%3A%2F%2Fweb.example%3A8443",
      BASE + "/v1/slack/connect/start?client=mac",
    ]);
  });
});

describe("Api answers", () => {
  it("treats an empty successful answer as an empty object, so unwrapped fields are absent", async () => {
    const { api } = client(() => new Response(null, { status: 204 }));
    expect(await api.me()).toEqual({});
    expect(await api.liveTicket()).toBeUndefined();
    expect(await api.blocks()).toBeUndefined();
  });

  it.each(["null", "[1,2]", "7", '"text"'])("treats a successful %s body as an empty object", async (text) => {
    const { api } = client(() => new Response(text, { status: 200 }));
    expect(await api.me()).toEqual({});
    expect(await api.liveTicket()).toBeUndefined();
  });

  it("unwraps single-field answers", async () => {
    const { api } = client(() => jsonResponse({ ticket: "T1", blocks: [], request: null }));
    expect(await api.liveTicket()).toBe("T1");
    expect(await api.blocks()).toEqual([]);
    expect(await api.ownKeyRequest()).toBeNull();
  });

  it("gives acceptInvite an empty nudgedBy when the answer has none", async () => {
    const friend = { id: "f1", displayName: "Fay" };
    const { api } = client(() => jsonResponse({ friend }));
    expect(await api.acceptInvite("abc123")).toEqual({ friend, nudgedBy: [] });
  });

  it("refuses a Slack address the page must not navigate to", async () => {
    for (const url of ["javascript:alert(1)", "data:text/html,hi", "not a url", undefined]) {
      const { api } = client(() => jsonResponse({ url }));
      const error = await failureOf(api.slackConnectStart("https://web.example"));
      expect(error.message).toBe(FALLBACK_MESSAGE);
    }
  });
});

describe("Api failures", () => {
  const json = JSON.stringify;
  // [what, status, body as sent, code, message]
  const cases: Array<[string, number, string, string, string]> = [
    ["message without error", 500, json({ message: "Database down" }), "http_500", "Database down"],
    ["HTML body", 404, "<html>Not Found</html>", "http_404", FALLBACK_MESSAGE],
    [
      "known code with another message",
      400,
      json({ error: "bad_email", message: "email is invalid" }),
      "bad_email",
      "That doesn't look like an email address.",
    ],
    ["unknown code with a message", 418, json({ error: "teapot", message: "Short" }), "teapot", "Short"],
    ["unknown code, empty message", 418, json({ error: "teapot", message: "" }), "teapot", FALLBACK_MESSAGE],
    ["code named like an object member", 400, json({ error: "constructor" }), "constructor", FALLBACK_MESSAGE],
    ["code that is not text", 400, json({ error: 7 }), "7", FALLBACK_MESSAGE],
    ["JSON null body", 502, "null", "http_502", FALLBACK_MESSAGE],
    ["JSON array body", 400, json([{ error: "bad_email" }]), "http_400", FALLBACK_MESSAGE],
    ["JSON number body", 503, "42", "http_503", FALLBACK_MESSAGE],
    ["empty body", 500, "", "http_500", FALLBACK_MESSAGE],
  ];

  it.each(cases)("%s", async (_what, status, body, code, message) => {
    const { api } = client(() => new Response(body, { status }));
    const error = await failureOf(api.me());
    expect({ status: error.status, code: error.code, message: error.message }).toEqual({
      status,
      code,
      message,
    });
  });

  it("reports an unreachable server as offline", async () => {
    const { api } = client(() => Promise.reject(new TypeError("fetch failed")));
    const error = await failureOf(api.providers());
    expect([error.status, error.code, error.message]).toEqual([0, "offline", OFFLINE_MESSAGE]);
  });

  it("reports a success whose body breaks off as offline, not as an empty answer", async () => {
    const broken = new ReadableStream<Uint8Array>({
      start(controller) {
        controller.enqueue(new TextEncoder().encode('{"id":"u1",'));
        controller.error(new TypeError("connection reset"));
      },
    });
    const { api } = client(() => new Response(broken, { status: 200 }));
    const error = await failureOf(api.me());
    expect([error.status, error.code, error.message]).toEqual([0, "offline", OFFLINE_MESSAGE]);
  });

  it("swallows every failure of logout", async () => {
    await expect(client(() => Promise.reject(new TypeError("down"))).api.logout()).resolves.toBeUndefined();
    await expect(client(() => jsonResponse({ error: "x" }, 500)).api.logout()).resolves.toBeUndefined();
  });
});

describe("a rejected session", () => {
  const unauthorized = () => jsonResponse({ error: "unauthorized" }, 401);

  it("calls onUnauthorized once and still fails", async () => {
    const { api } = client(unauthorized, "s");
    const onUnauthorized = vi.fn();
    api.onUnauthorized = onUnauthorized;
    const error = await failureOf(api.me());
    expect(onUnauthorized).toHaveBeenCalledTimes(1);
    expect([error.status, error.code, error.message]).toEqual([401, "unauthorized", "You've been signed out."]);
  });

  it.each([
    ["no session is set", unauthorized, null],
    ["the 401 has another code", () => jsonResponse({ error: "bad_verifier" }, 401), "s"],
    ["the 401 has no body", () => new Response("", { status: 401 }), "s"],
    ["another status says unauthorized", () => jsonResponse({ error: "unauthorized" }, 403), "s"],
  ])("is not signalled when %s", async (_what, response, session) => {
    const { api } = client(response, session);
    const onUnauthorized = vi.fn();
    api.onUnauthorized = onUnauthorized;
    await failureOf(api.me());
    expect(onUnauthorized).not.toHaveBeenCalled();
  });

  it("is not signalled for a request that went with a session no longer in use", async () => {
    const answers: Array<(r: Response) => void> = [];
    const { api, requests } = client(() => new Promise<Response>((resolve) => answers.push(resolve)), "old");
    const onUnauthorized = vi.fn();
    api.onUnauthorized = onUnauthorized;
    const late = [failureOf(api.me()), failureOf(api.download("/v1/me/export"))];
    await vi.waitFor(() => expect(requests).toHaveLength(2));
    api.session = "new";
    for (const answer of answers) answer(unauthorized());
    await Promise.all(late);
    expect(onUnauthorized).not.toHaveBeenCalled();
  });
});

describe("Api.download", () => {
  it("returns the raw body and sends only the Bearer header", async () => {
    const bytes = new Uint8Array([0, 255, 10, 13]);
    const { api, requests } = client(() => new Response(bytes), "s");
    const body = await api.download("/_matrix/media/x");
    expect(new Uint8Array(body)).toEqual(bytes);
    expect(requests[0]).toMatchObject({ method: "GET", url: BASE + "/_matrix/media/x", body: undefined });
    expect(requests[0].headers).toEqual({ Authorization: "Bearer s" });
  });

  it("exports the user's data through the same road", async () => {
    const { api, requests } = client(() => new Response("{}"), "s");
    await api.exportData();
    expect(requests[0].url).toBe(BASE + "/v1/me/export");
  });

  it.each(["@evil.example/x", "https://evil.example/x", "evil.example", ""])(
    "refuses %j, which does not begin with a slash, without sending anything",
    async (path) => {
      const { api, requests } = client(undefined, "s");
      const error = await failureOf(api.download(path));
      expect(error.status).toBe(0);
      expect(requests).toHaveLength(0);
    },
  );

  it("signs out on any 401 while a session is set, whatever the body", async () => {
    const { api } = client(() => new Response("nope", { status: 401 }), "s");
    const onUnauthorized = vi.fn();
    api.onUnauthorized = onUnauthorized;
    const error = await failureOf(api.download("/v1/me/export"));
    expect(onUnauthorized).toHaveBeenCalledTimes(1);
    expect(error.code).toBe("http_401");
  });

  it("maps failures like any other call", async () => {
    const { api } = client(() => jsonResponse({ error: "blocked" }, 403));
    const error = await failureOf(api.download("/x"));
    expect([error.status, error.code, error.message]).toEqual([403, "blocked", "Unblock them first."]);
    const offline = await failureOf(client(() => Promise.reject(new Error("down"))).api.download("/x"));
    expect(offline.code).toBe("offline");
  });
});

describe("deviceName", () => {
  const chrome =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36";
  it.each([
    [chrome + " Edg/131.0.0.0", "Ambrel Web (Edge)"],
    ["Mozilla/5.0 (X11; Linux x86_64; rv:133.0) Gecko/20100101 Firefox/133.0", "Ambrel Web (Firefox)"],
    [chrome, "Ambrel Web (Chrome)"],
    [
      "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_7) AppleWebKit/605.1.15 (KHTML, like Gecko) " + "Version/18.1 Safari/605.1.15",
      "Ambrel Web (Safari)",
    ],
    ["curl/8.0", "Ambrel Web (Browser)"],
    [undefined, "Ambrel Web (Browser)"],
  ])("%s gives %s", (ua, name) => {
    expect(deviceName(ua, false)).toBe(name);
  });

  it("names the desktop program inside the shell", () => {
    expect(deviceName(undefined, true)).toBe("Ambrel for Windows");
  });
});
