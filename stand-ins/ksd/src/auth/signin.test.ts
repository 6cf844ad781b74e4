import { describe, expect, it } from "vitest";
import { Api, ApiError } from "../../../../web/src/api";
import { makePkce, providerStartUrl } from "../../../../web/src/accounts";
import { WEB_ORIGIN, devPerson, newDeviceId, standInPerTest, startStandIn } from "../test/harness";

const env = standInPerTest();

const failure = (p: Promise<unknown>) =>
  p.then(
    () => {
      throw new Error("expected a failure");
    },
    (err: unknown) => err as ApiError,
  );

function codeFor(email: string): string {
  const mail = [...env.s.ksd.outbox].reverse().find((m) => m.to === email);
  return /\b(\d{6})\b/.exec(mail!.text)![1]!;
}

describe("e-mail code", () => {
  it("signs a new person up after they choose a name, and signs them in again later", async () => {
    const api = new Api(env.s.ksd.url);
    const deviceId = newDeviceId();
    await api.startEmail(" Ada@Example.com ");
    const code = codeFor("ada@example.com");

    const err = await failure(api.verifyEmail({ email: "ada@example.com", code, deviceId }));
    expect(err.code).toBe("needs_display_name");

    const first = await api.verifyEmail({
      email: "ada@example.com",
      code: `${code.slice(0, 3)}-${code.slice(3)}`,
      deviceId,
      displayName: "Ada Lovelace",
    });
    expect(first.newUser).toBe(true);
    expect(first.user.displayName).toBe("Ada Lovelace");
    expect(first.matrix).toMatchObject({ deviceId, homeserver: env.s.hs.url });
    expect(first.matrix.accessToken).not.toBe("");

    // The code is used up.
    expect((await failure(api.verifyEmail({ email: "ada@example.com", code, deviceId }))).code).toBe("code_expired");

    env.clock += 31_000;
    await api.startEmail("ada@example.com");
    const again = await api.verifyEmail({ email: "ada@example.com", code: codeFor("ada@example.com"), deviceId: newDeviceId() });
    expect(again.newUser).toBe(false);
    expect(again.user.id).toBe(first.user.id);
  });

  it("lets only one of two requests racing with the same code sign in", async () => {
    const api = new Api(env.s.ksd.url);
    await api.startEmail("lin@example.com");
    const code = codeFor("lin@example.com");
    const verify = () => api.verifyEmail({ email: "lin@example.com", code, deviceId: newDeviceId(), displayName: "Lin" });
    const results = await Promise.allSettled([verify(), verify()]);
    expect(results.filter((r) => r.status === "fulfilled")).toHaveLength(1);
    const refused = results.find((r) => r.status === "rejected") as PromiseRejectedResult;
    expect((refused.reason as ApiError).code).toBe("code_expired");
  });

  it("refuses wrong codes, ends a code after five wrong tries and after ten minutes", async () => {
    const api = new Api(env.s.ksd.url);
    await api.startEmail("grace@example.com");
    const code = codeFor("grace@example.com");
    const wrong = code === "000000" ? "111111" : "000000";
    const try_ = (c: string) =>
      failure(api.verifyEmail({ email: "grace@example.com", code: c, deviceId: newDeviceId(), displayName: "Grace" }));
    for (let i = 0; i < 5; i++) expect((await try_(wrong)).code).toBe("wrong_code");
    expect((await try_(code)).code).toBe("code_expired");

    env.clock += 31_000;
    await api.startEmail("grace@example.com");
    const second = codeFor("grace@example.com");
    env.clock += 10 * 60_000;
    expect((await try_(second)).code).toBe("code_expired");
  });

  it("asks to slow down when codes are asked for too often, and refuses bad addresses", async () => {
    const api = new Api(env.s.ksd.url);
    await api.startEmail("alan@example.com");
    const err = await failure(api.startEmail("alan@example.com"));
    expect([err.status, err.code, err.message]).toEqual([429, "slow_down", "Wait a moment before asking for another code."]);
    expect((await failure(api.startEmail("not an address"))).code).toBe("bad_email");
    expect(env.s.ksd.outbox.filter((m) => m.to === "alan@example.com")).toHaveLength(1);
  });

  it("keeps the mail in an outbox that only the development routes show", async () => {
    await new Api(env.s.ksd.url).startEmail("ken@example.com");
    const res = await fetch(`${env.s.ksd.url}/v1/dev/outbox?to=ken@example.com`);
    const { mails } = (await res.json()) as { mails: Array<{ to: string; text: string }> };
    expect(mails).toHaveLength(1);
    expect(mails[0]!.text).toContain(codeFor("ken@example.com"));

    const plain = await startStandIn({ dev: false });
    try {
      expect((await fetch(`${plain.ksd.url}/v1/dev/outbox`)).status).toBe(404);
      const err = await failure(new Api(plain.ksd.url).devLogin({ handle: "x", deviceId: newDeviceId() }));
      expect(err.status).toBe(404);
    } finally {
      await plain.close();
    }
  });
});

describe("development sign-in", () => {
  it("makes the account once per handle and refuses bad handles", async () => {
    const a = await devPerson(env.s.ksd, "Robin", { displayName: "Robin Milner" });
    const b = await devPerson(env.s.ksd, "robin");
    expect(b.id).toBe(a.id);
    expect(a.signIn.newUser).toBe(true);
    expect(b.signIn.newUser).toBe(false);
    for (const handle of ["", "has space", "x".repeat(25), "émile"]) {
      const err = await failure(new Api(env.s.ksd.url).devLogin({ handle, deviceId: newDeviceId() }));
      expect(err.code).toBe("bad_handle");
    }
  });

  it("answers the desktop page's synchronous request with the CORS headers it needs", async () => {
    const preflight = await fetch(`${env.s.ksd.url}/v1/auth/dev`, {
      method: "OPTIONS",
      headers: { Origin: WEB_ORIGIN, "Access-Control-Request-Method": "POST", "Access-Control-Request-Headers": "content-type" },
    });
    expect(preflight.status).toBe(204);
    expect(preflight.headers.get("access-control-allow-origin")).toBe(WEB_ORIGIN);
    expect(preflight.headers.get("access-control-allow-headers")).toMatch(/content-type/i);
    const res = await fetch(`${env.s.ksd.url}/v1/auth/dev`, {
      method: "POST",
      headers: { Origin: WEB_ORIGIN, "Content-Type": "application/json" },
      body: JSON.stringify({ handle: "desk", displayName: "desk", deviceId: "KSDESKABC123", deviceName: "Ambrel desktop" }),
    });
    expect(res.status).toBe(200);
    expect(res.headers.get("access-control-allow-origin")).toBe(WEB_ORIGIN);

    const stranger = await fetch(`${env.s.ksd.url}/v1/auth/dev`, {
      method: "OPTIONS",
      headers: { Origin: "https://evil.example", "Access-Control-Request-Method": "POST" },
    });
    expect(stranger.status).toBe(403);
    expect(stranger.headers.get("access-control-allow-origin")).toBeNull();
  });
});

/** Walks the stand-in provider's consent step and returns where the browser is sent back. */
async function consent(startUrl: string, decision: "allow" | "deny", email = "linus@example.com"): Promise<URL> {
  const page = await fetch(startUrl);
  expect(page.status).toBe(200);
  const html = await page.text();
  const state = /name="state" value="([^"]+)"/.exec(html)![1]!;
  const action = /action="([^"]+)"/.exec(html)![1]!;
  const back = await fetch(new URL(action, startUrl), {
    method: "POST",
    redirect: "manual",
    headers: { "Content-Type": "application/x-www-form-urlencoded" },
    body: new URLSearchParams({ state, email, name: "Linus", decision }).toString(),
  });
  expect(back.status).toBe(303);
  return new URL(back.headers.get("location")!);
}

describe("provider sign-in with PKCE", () => {
  it("lists the providers with their start paths", async () => {
    const providers = await new Api(env.s.ksd.url).providers();
    expect(providers.email).toBe(true);
    expect(providers.slackConnect).toBe(true);
    expect(providers.providers.map((p) => p.id)).toEqual(["apple", "google", "github", "slack"]);
    expect(providers.providers[2]).toEqual({ id: "github", name: "GitHub", start: "/v1/auth/oauth/github/start" });
  });

  it("returns a one-time token to the page that the verifier alone can trade", async () => {
    const api = new Api(env.s.ksd.url);
    const { verifier, challenge } = await makePkce();
    const start = providerStartUrl(env.s.ksd.url, "/v1/auth/oauth/github/start", { origin: WEB_ORIGIN, challenge })!;
    const back = await consent(start, "allow");
    expect(back.origin + back.pathname).toBe(`${WEB_ORIGIN}/signin`);
    const token = back.searchParams.get("token")!;

    const other = await makePkce();
    const stolen = await failure(api.oauthExchange({ token, verifier: other.verifier, deviceId: newDeviceId() }));
    expect(stolen.code).toBe("bad_verifier");

    // A failed trade burns the token, so a guessed verifier gets one try.
    expect((await failure(api.oauthExchange({ token, verifier, deviceId: newDeviceId() }))).code).toBe("token_expired");

    const second = await consent(start.replace(/challenge=[^&]+/, `challenge=${challenge}`), "allow");
    const session = await api.oauthExchange({ token: second.searchParams.get("token")!, verifier, deviceId: newDeviceId() });
    expect(session.user.displayName).toBe("Linus");
    expect(session.newUser).toBe(true);
    expect(
      (await failure(api.oauthExchange({ token: second.searchParams.get("token")!, verifier, deviceId: newDeviceId() }))).code,
    ).toBe("token_expired");
  });

  it("goes back to the app link for the desktop program, with access_denied when cancelled", async () => {
    const { challenge } = await makePkce();
    const start = providerStartUrl(env.s.ksd.url, "/v1/auth/oauth/google/start", { origin: "", challenge, app: true })!;
    const back = await consent(start, "deny");
    expect(back.href).toBe("kestrune://signin?error=access_denied");
  });

  it("refuses to send a sign-in to a page that isn't on the list", async () => {
    const { challenge } = await makePkce();
    for (const origin of [
      "https://evil.example",
      "http://localhost:5173.evil.example",
      "javascript:alert(1)",
      `${WEB_ORIGIN}/`,
    ]) {
      const start = providerStartUrl(env.s.ksd.url, "/v1/auth/oauth/github/start", { origin, challenge })!;
      const res = await fetch(start, { redirect: "manual" });
      expect(res.status).toBe(400);
      expect(await res.text()).not.toContain('name="state"');
    }
    const unknown = providerStartUrl(env.s.ksd.url, "/v1/auth/oauth/myspace/start", { origin: WEB_ORIGIN, challenge })!;
    const res = await fetch(unknown, { redirect: "manual" });
    expect(res.headers.get("location")).toBe(`${WEB_ORIGIN}/signin?error=unknown_provider`);
  });

  it("times the exchange out", async () => {
    const { verifier, challenge } = await makePkce();
    const back = await consent(
      providerStartUrl(env.s.ksd.url, "/v1/auth/oauth/apple/start", { origin: WEB_ORIGIN, challenge })!,
      "allow",
    );
    env.clock += 10 * 60_000;
    const err = await failure(
      new Api(env.s.ksd.url).oauthExchange({ token: back.searchParams.get("token")!, verifier, deviceId: newDeviceId() }),
    );
    expect(err.code).toBe("token_expired");
  });
});

describe("sessions", () => {
  it("logs out: the session is refused, the socket-less Matrix device is logged out", async () => {
    const p = await devPerson(env.s.ksd, "tony");
    expect(env.s.hs.devicesOf(p.signIn.matrix.userId)).toContain(p.deviceId);
    let signedOut = 0;
    p.api.onUnauthorized = () => signedOut++;
    await p.api.logout();
    const err = await failure(p.api.me());
    expect([err.status, err.code]).toEqual([401, "unauthorized"]);
    expect(signedOut).toBe(1);
    expect(env.s.hs.devicesOf(p.signIn.matrix.userId)).not.toContain(p.deviceId);
  });

  it("refuses unknown and malformed sessions", async () => {
    for (const session of ["nope", "abc.def", `${"a".repeat(16)}.${"b".repeat(43)}`]) {
      const api = new Api(env.s.ksd.url);
      api.session = session;
      expect((await failure(api.me())).code).toBe("unauthorized");
    }
  });

  it("issues fresh Matrix credentials for the same device", async () => {
    const p = await devPerson(env.s.ksd, "barbara");
    const fresh = await p.api.matrixLogin();
    expect(fresh.deviceId).toBe(p.deviceId);
    expect(fresh.userId).toBe(p.signIn.matrix.userId);
    expect(fresh.accessToken).not.toBe(p.signIn.matrix.accessToken);
  });

  it("gives the extension a report-only session that nothing but the live channel takes", async () => {
    const p = await devPerson(env.s.ksd, "edsger");
    const ext = await p.api.extensionSession("browser-id-1234", "Chrome");
    expect(ext.userId).toBe(p.id);
    expect(ext.deviceId).toMatch(/^[A-Z0-9]{6,32}$/);
    const again = await p.api.extensionSession("browser-id-1234", "Chrome");
    expect(again.deviceId).toBe(ext.deviceId);

    const extApi = new Api(env.s.ksd.url);
    extApi.session = again.session;
    expect((await failure(extApi.me())).status).toBe(403);
    expect((await failure(extApi.extensionSession("browser-id-1234", "Chrome"))).status).toBe(403);
    expect(typeof (await extApi.liveTicket())).toBe("string");
    // The first report-only session was replaced.
    extApi.session = ext.session;
    expect((await failure(extApi.liveTicket())).code).toBe("unauthorized");
  });
});
