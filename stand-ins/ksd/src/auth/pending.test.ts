import { describe, expect, it } from "vitest";
import { Api, ApiError } from "../../../../web/src/api";
import { newDeviceId, standInPerTest } from "../test/harness";
import { CODE_TTL_MS, EmailCodes, MAX_PENDING_CODES } from "./email";
import type { Mail } from "./email";
import { MAX_PENDING_SIGNINS, ProviderSignIn, SIGNIN_TTL_MS } from "./oauth";
import { SIGNIN_ATTEMPTS } from "./signin";

const CHALLENGE = "A".repeat(43);

function codeIn(outbox: { outbox: readonly Mail[] }, email: string): string {
  const mail = [...outbox.outbox].reverse().find((m) => m.to === email)!;
  return /\b(\d{6})\b/.exec(mail.text)![1]!;
}

describe("pending sign-ins held by the server", () => {
  it("e-mail codes: past the cap the oldest address's code goes, the newest still works", () => {
    const clock = 0;
    const codes = new EmailCodes(() => clock);
    codes.start("first@example.com");
    const first = codeIn(codes, "first@example.com");
    for (let i = 0; i < MAX_PENDING_CODES; i++) codes.start(`p${i}@example.com`);
    expect(() => codes.claim("first@example.com", first)).toThrow(/expired/);
    const last = `p${MAX_PENDING_CODES - 1}@example.com`;
    expect(() => codes.claim(last, codeIn(codes, last))).not.toThrow();
  });

  it("e-mail codes: a code sent again for an address is kept as the newest", () => {
    let clock = 0;
    const codes = new EmailCodes(() => clock);
    codes.start("ada@example.com");
    clock += CODE_TTL_MS / 2;
    for (let i = 0; i < MAX_PENDING_CODES - 1; i++) codes.start(`p${i}@example.com`);
    codes.start("ada@example.com");
    // Ada's second code is newer than all the others: the next start drops p0's instead.
    codes.start("late@example.com");
    expect(() => codes.claim("ada@example.com", codeIn(codes, "ada@example.com"))).not.toThrow();
    expect(() => codes.claim("p0@example.com", "000000")).toThrow(/expired/);
    expect(() => codes.claim("p1@example.com", "000000")).toThrow(/isn't right/);
  });

  it("provider sign-ins: past the cap the oldest consent step is let go", () => {
    let clock = 0;
    const signIn = new ProviderSignIn(["github"], new Set(), () => clock);
    const start = () => {
      const page = signIn.start("github", new URLSearchParams({ client: "mac", challenge: CHALLENGE }));
      return /name="state" value="([^"]+)"/.exec((page as { html: string }).html)![1]!;
    };
    const consent = (state: string) =>
      signIn.consent("github", new URLSearchParams({ state, decision: "allow", email: "ada@example.com", name: "Ada" }));
    const oldest = start();
    for (let i = 0; i < MAX_PENDING_SIGNINS - 1; i++) start();
    const kept = start();
    expect(consent(oldest)).toMatchObject({ status: 400 });
    expect(consent(kept)).toMatchObject({ redirect: expect.stringMatching(/^kestrune:\/\/signin\?token=/) });
    clock += SIGNIN_TTL_MS;
    expect(consent(start())).toMatchObject({ redirect: expect.any(String) });
  });
});

describe("sign-in attempts from one address", () => {
  const env = standInPerTest();
  const codeFor = (email: string) => codeIn(env.s.ksd, email);
  const failure = (p: Promise<unknown>) =>
    p.then(
      () => Promise.reject(new Error("expected a failure")),
      (e: unknown) => e as ApiError,
    );

  it("codes mailed and wrong codes count; past the limit even a right code waits for the window", async () => {
    const api = new Api(env.s.ksd.url);
    for (let i = 0; i < SIGNIN_ATTEMPTS.max - 2; i++) await api.startEmail(`p${i}@example.com`);
    await api.startEmail("ada@example.com");
    const deviceId = newDeviceId();
    expect((await failure(api.verifyEmail({ email: "ada@example.com", code: "000000", deviceId }))).code).toMatch(/wrong_code/);
    const code = codeFor("ada@example.com");
    const refused = await failure(api.verifyEmail({ email: "ada@example.com", code, deviceId, displayName: "Ada" }));
    expect(refused).toMatchObject({ status: 429, code: "slow_down" });
    expect((await failure(api.startEmail("bob@example.com"))).status).toBe(429);

    env.clock += SIGNIN_ATTEMPTS.windowMs;
    await api.startEmail("ada@example.com");
    const fresh = codeFor("ada@example.com");
    expect((await api.verifyEmail({ email: "ada@example.com", code: fresh, deviceId, displayName: "Ada" })).newUser).toBe(true);
  });
});
